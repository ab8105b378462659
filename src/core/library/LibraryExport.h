#pragma once

#include "Database.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Writing a folder of the library out as files: the folder becomes a directory in the directory
// chosen, each folder below it a directory, each picture a file holding its stored bytes with its
// stored extension, and a picture's note, when it is not empty, a ".txt" file of the same name
// beside it (UTF-8). Names are made safe for the file systems a user copies to (exportFileName)
// and unique in their directory, without regard to case, by " (2)", " (3)"...; nothing that exists
// is ever overwritten. A picture with marks written over it also gets "<name>.标注.png": the marks
// alone on a transparent picture of its size, to lay over it.

// What an export tells and asks as it goes; it runs on a worker and calls these there.
class ExportObserver {
public:
    virtual ~ExportObserver() = default;
    // Whether the user has cancelled; the export stops between two files once it has.
    virtual bool cancelled() = 0;
    // The picture about to be written (its file name), its number and how many the export holds.
    virtual void writing(const QString &fileName, int number, int total) = 0;
};

struct ExportOptions {
    // Also "<name>.带标注.png" for a picture with marks: a copy of it with the marks drawn in.
    bool annotatedCopies = false;
};

struct ExportReport {
    QString directory; // the directory made for the folder
    int pictures = 0;  // pictures written
    int notes = 0;     // notes written beside them
    int overlays = 0;  // pictures whose marks were written beside them
    int total = 0;     // pictures the export holds
    bool cancelled = false;
    // Scores exported without their marks: the stored marks or the picture could not be read.
    QStringList marksLeftOut;
};

// name as a file or directory name that Windows, macOS and Linux all accept: no path separators,
// reserved characters or control characters (each becomes "_"), no trailing dots or spaces, not a
// device name of Windows ("CON", "NUL", "COM1"...), at most 200 bytes of UTF-8; "未命名" when
// nothing is left.
QString exportFileName(const QString &name);

// Exports the folder folderId with everything below it into targetDirectory, except the folders in
// leftOut and what lies below them. Everything written is flushed to the disk before it returns,
// also after a cancel. Throws, keeping the files already written, when the folder has no row or a
// file cannot be written (a file cut short by the failure is removed).
ExportReport exportFolder(db::Connection &library, int folderId, const QString &targetDirectory,
                          const QSet<int> &leftOut, ExportObserver &observer,
                          const ExportOptions &options = {});
