#pragma once

#include "Database.h"
#include "NodeRecord.h"

// The row operations of table PData.
namespace libraryrows {

// The largest ID in the table, or 0 when it is empty. New nodes take this + 1.
int maxNodeId(db::Connection &library);

// A folder row with the record's ID, Folder 1, Ext empty, Pic NULL and the name as its note.
void insertFolderRow(db::Connection &library, int pid, const NodeRecord &record);

// A picture row with the record's ID holding the file's bytes exactly as read, its lower-case
// extension and, as its note, filePath as given or the note passed. One statement: the row is
// written whole or not at all. Throws when the file cannot be read.
void insertPictureRow(db::Connection &library, int pid, const NodeRecord &record, const QString &filePath,
                      const QString &note = {});

void deleteNodeRow(db::Connection &library, int id);

enum class CountKind { Pictures = 0, Folders = 1 };
// Folders include locked ones.
int countNodes(db::Connection &library, CountKind kind);

// ".jpg" for "C:/a/B.JPG"; empty when the name has no extension.
QString lowerCaseExtension(const QString &filePath);

} // namespace libraryrows
