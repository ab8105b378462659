#pragma once

#include "Database.h"
#include "NodeRecord.h"

#include <vector>

struct PictureFile;

// The row operations of table PData.
namespace libraryrows {

// SQLite's default length limit, for reads made without a connection at hand.
inline constexpr qint64 defaultMaxLength = 1000000000;

// The largest ID in the table, or 0 when it is empty. New nodes take this + 1.
int maxNodeId(db::Connection &library);

// A new folder row, as insertFolderRow writes it, whose ID (the largest + 1) is chosen by the insert
// statement itself: no other write can take that ID between choosing and writing it. Answers the ID.
int insertNewFolder(db::Connection &library, int pid, const QString &name);
// A new picture row from bytes at hand, as insertPictureBytes writes it, its ID chosen the same way.
int insertNewPicture(db::Connection &library, int pid, const QString &name, const QString &extension,
                     const QByteArray &bytes, const QString &note);

// A folder row with the record's ID, Folder 1, Ext empty, Pic NULL and the name as its note.
void insertFolderRow(db::Connection &library, int pid, const NodeRecord &record);

// A picture row with the record's ID holding the file's bytes exactly as read, its lower-case
// extension and, as its note, filePath as given or the note passed. One statement: the row is
// written whole or not at all. Throws when the file cannot be read.
void insertPictureRow(db::Connection &library, int pid, const NodeRecord &record, const QString &filePath,
                      const QString &note = {});
// The same for a file found by its bytes: it is read through file.nativePath, its extension taken
// from file.fileName and, without a note, file.path is stored as the note. A file that is not a
// regular file or is larger than the library can hold is refused before it is read.
void insertPictureRow(db::Connection &library, int pid, const NodeRecord &record, const PictureFile &file,
                      const QString &note = {});

// A picture row with the record's ID from bytes at hand, with their extension and the note given.
void insertPictureBytes(db::Connection &library, int pid, const NodeRecord &record, const QString &extension,
                        const QByteArray &bytes, const QString &note);

// A picture at the root of the catalogue from bytes at hand (a downloaded score): the ID from the
// table's counter, the other columns their defaults. Answers the new ID.
int insertRootPicture(db::Connection &library, const QString &name, const QString &extension,
                      const QByteArray &bytes, const QString &note);

void deleteNodeRow(db::Connection &library, int id);

// Deletes a node's subtree in one transaction, so either all of it goes or none: the rows below it
// that the caller knows of (bottom-up), any other row below it in the table, then the node itself.
void deleteSubtree(db::Connection &library, int topId, const std::vector<int> &idsBelow);

// Single-column updates of one row. Each throws when no row has that ID.
void setBookmarkFlag(db::Connection &library, int id, bool flag);
void storeName(db::Connection &library, int id, const QString &name);
void storeNote(db::Connection &library, int id, const QString &note);
void storeParent(db::Connection &library, int id, int parentId);
// The picture's bytes and lower-case extension from a file; name and note stay.
void replacePicture(db::Connection &library, int id, const QString &filePath);

struct StoredPicture {
    QString Ext;
    QByteArray Pic;
};
StoredPicture readStoredPicture(db::Connection &library, int id);

// The whole content of a regular file of at most maxBytes; throws with the reason when it cannot be
// read (see readRegularFile).
QByteArray readWholeFile(const QString &filePath, qint64 maxBytes = defaultMaxLength);

enum class CountKind { Pictures = 0, Folders = 1 };
// Folders include locked ones.
int countNodes(db::Connection &library, CountKind kind);

// ".jpg" for "C:/a/B.JPG"; empty when the name has no extension.
QString lowerCaseExtension(const QString &filePath);

} // namespace libraryrows
