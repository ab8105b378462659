#pragma once

#include "NodeRecord.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class LibrarySession;
class WriteBatch;

// What an import asks of whoever runs it and tells it as it goes. An import runs on a worker thread,
// and the observer is called there; it carries what the user should see to the window's thread.
class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    // Whether the user has cancelled; the import stops between two items once it has.
    virtual bool cancelled() = 0;
    // The picture file about to be read.
    virtual void showFileName(const QString &fileName) = 0;
    // A row was written: a folder under parentId, a picture in the folder folderId. Each is
    // reported as soon as its row exists, before anything else is read.
    virtual void folderAdded(int parentId, const std::shared_ptr<NodeRecord> &record) = 0;
    virtual void pictureAdded(int folderId, const std::shared_ptr<NodeRecord> &record) = 0;
};

// What an import could not take, for the user to be told.
struct ImportReport {
    // Pictures and directories whose names are not text (see below).
    QStringList undecodable;
    // PDF files that gave no pages, or not all of them, each with the reason (see importPdf).
    QStringList unreadable;
    // Files with a score's name that are no regular files (a pipe, a socket, a device) or are larger
    // than the library can hold: passed over, each with the reason, and the import goes on.
    QStringList skipped;
};

// Why the file at nativePath cannot be stored, as "path (reason)" with shownPath: it is no regular
// file, or larger than maxBytes. Nothing for a file that may be read, or one that cannot even be
// looked at (reading it then says why).
std::optional<QString> whyNotStorable(const QByteArray &nativePath, const QString &shownPath,
                                      qint64 maxBytes);

// Imports the picture files of a directory tree into the library below the folder parentId (0 for
// the root). A directory becomes a folder, named after it, only once it holds a picture; its
// pictures come first, then its subdirectories, each in the order the file system lists them with
// hidden and system entries included. Only ".jpg", ".bmp" and ".png" files are taken, whatever their
// case; a picture's note is its file name. A ".pdf" file counts as a picture and becomes a folder
// of its pages (importPdf) in the directory's folder; one that cannot be read is reported and
// the import goes on.
//
// Names are read as bytes: one that is not UTF-8 is taken as GB18030 and stored decoded, while the
// file is still read through its own bytes. A picture or directory whose name is neither is left
// out and reported, its path shown with the undecodable bytes escaped.
// Links to directories are followed only when they lead to a directory inside the one imported; a
// directory reached again through links is imported once. Only regular files are read: other
// files, and files too large for the library, are passed over and reported (whyNotStorable). Rows
// are written through batch, which the caller commits.
//
// Cancelling stops between two items and keeps what was written. Throws when a directory cannot
// be entered or a picture cannot be read; the rows written before stay.
ImportReport importDirectory(LibrarySession &library, WriteBatch &batch, int parentId,
                             const QString &directory, ImportObserver &observer);
