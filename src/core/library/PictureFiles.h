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

// A regular file opened for reading in pieces, with the checks readRegularFile makes before it reads
// (a regular file, no larger than maxBytes). Throws with a message naming shownPath.
class RegularFile {
public:
    RegularFile(const QByteArray &nativePath, const QString &shownPath, qint64 maxBytes);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // The size found when it was opened.
    qint64 size() const { return size_; }
    // Up to length bytes into the buffer; 0 at the end. Throws when the file cannot be read.
    qint64 read(char *into, qint64 length);

private:
    int fd_ = -1;
    qint64 size_ = 0;
    QString shownPath_;
};

// The whole content of a regular file, read through its native path. A pipe, a device or a socket
// is refused before anything is read from it, and so is a file larger than maxBytes (checked
// before reading too, and again while reading in case it grows). Throws with a message naming
// shownPath when the file cannot be read.
QByteArray readRegularFile(const QByteArray &nativePath, const QString &shownPath, qint64 maxBytes);
