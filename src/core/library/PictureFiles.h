#pragma once

#include <QByteArray>
#include <QString>

// Which files are score pictures, what a picture is called in the catalogue and how its bytes are
// read.

// The pictures stored as they are: JPEG, bitmap and PNG files, whatever the case of their extension.
bool isPictureFile(const QString &fileName);
// The same test on a name's bytes, for a name that is not yet (or cannot be) decoded.
bool isPictureFileName(const QByteArray &fileName);

// PDF files, which are stored as a picture a page.
bool isPdfFile(const QString &fileName);
bool isPdfFileName(const QByteArray &fileName);

// The node name of a picture file: the file name without its four-character extension, cut to
// the byte limit of names.
QString pictureName(const QString &fileName);

// A picture file as found: the bytes of its path, through which it is read, and its path and name
// as text, which the library stores and the user sees.
struct PictureFile {
    QByteArray nativePath;
    QString path;
    QString fileName;

    // A file known by its path as text (from a file dialog, say).
    static PictureFile fromPath(const QString &path);
};

// The whole content of a regular file, read through its native path. A pipe, a device or a socket
// is refused before anything is read from it, and so is a file larger than maxBytes (checked
// before reading too, and again while reading in case it grows). Throws with a message naming
// shownPath when the file cannot be read.
QByteArray readRegularFile(const QByteArray &nativePath, const QString &shownPath, qint64 maxBytes);
