/*
 * Sorts file names by their last four characters, and reads a file's bytes through POSIX calls
 * once it is known to be a regular file within a size limit. RegularFile makes the checks and owns
 * the descriptor. readRegularFile reads it to its end into one growing buffer. Failures throw
 * std::runtime_error with a message naming the shown path and, where there is one, the system's
 * reason.
 */
#include "PictureFiles.h"

#include "TextBytes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extensions are ASCII, which both UTF-8 and GB18030 keep as they are.
QByteArray extensionOf(const QByteArray &fileName) {
    // ".JPG" matches as ".jpg". A name shorter than four bytes is kept whole and matches nothing.
    return fileName.right(4).toLower();
}

} // namespace

bool isPictureFile(const QString &fileName) {
    // Only the last four characters are converted, and a character outside Latin-1 cannot turn
    // into a listed extension.
    return isPictureFileName(fileName.right(4).toLatin1());
}

bool isPictureFileName(const QByteArray &fileName) {
    const QByteArray extension = extensionOf(fileName);
    return extension == ".jpg" || extension == ".bmp" || extension == ".png";
}

bool isPdfFile(const QString &fileName) {
    return isPdfFileName(fileName.right(4).toLatin1());
}

bool isPdfFileName(const QByteArray &fileName) {
    return extensionOf(fileName) == ".pdf";
}

QString pictureName(const QString &fileName) {
    return cutToBytes(fileName.chopped(4), nodeNameBytes);
}

PictureFile PictureFile::fromPath(const QString &path) {
    // QFile::encodeName gives the path's bytes in the local file-name encoding.
    return {QFile::encodeName(path), path, QFileInfo(path).fileName()};
}

namespace {

[[noreturn]] void fail(const QString &format, const QString &shownPath, int error) {
    throw std::runtime_error(
        format.arg(shownPath, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

[[noreturn]] void failTooLarge(const QString &shownPath, qint64 size, qint64 maxBytes) {
    throw std::runtime_error(QStringLiteral("无法添加文件 \"%1\": 它有 %2 字节, 曲谱库最多只能存 %3 字节")
                                 .arg(shownPath)
                                 .arg(size)
                                 .arg(maxBytes)
                                 .toStdString());
}

void refuseUnlessStorable(const struct stat &status, const QString &shownPath, qint64 maxBytes) {
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error(
            QStringLiteral("无法读取文件 \"%1\": 不是普通文件").arg(shownPath).toStdString());
    if (status.st_size > maxBytes)
        failTooLarge(shownPath, status.st_size, maxBytes);
}

} // namespace

RegularFile::RegularFile(const QByteArray &nativePath, const QString &shownPath, qint64 maxBytes)
    : shownPath_(shownPath) {
    // Looked at before it is opened: opening a device or a pipe may already do something.
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(nativePath.constData(), &status) != 0)
        fail(QStringLiteral("无法打开文件 \"%1\": %2"), shownPath, errno);
    refuseUnlessStorable(status, shownPath, maxBytes);
    // Non-blocking, so that a pipe put in the file's place meanwhile cannot hold the open.
    fd_ = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        fail(QStringLiteral("无法打开文件 \"%1\": %2"), shownPath, errno);
    const int opened = fd_;
    try {
        // Checked again on the open descriptor, since the path may point elsewhere by now.
        if (::fstat(opened, &status) != 0)
            fail(QStringLiteral("无法读取文件 \"%1\": %2"), shownPath, errno);
        refuseUnlessStorable(status, shownPath, maxBytes);
    } catch (...) {
        ::close(opened);
        // The descriptor is closed here because a constructor that throws never runs the
        // destructor.
        throw;
    }
    size_ = status.st_size;
}

RegularFile::~RegularFile() {
    ::close(fd_);
}

qint64 RegularFile::read(char *into, qint64 length) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, static_cast<size_t>(length));
        if (got >= 0)
            return got;
        // A read interrupted by a signal is simply tried again.
        if (errno != EINTR)
            fail(QStringLiteral("无法读取文件 \"%1\": %2"), shownPath_, errno);
    }
}

QByteArray readRegularFile(const QByteArray &nativePath, const QString &shownPath, qint64 maxBytes) {
    RegularFile file(nativePath, shownPath, maxBytes);
    // One byte more than the size, to see the end without a second buffer.
    QByteArray bytes(static_cast<qsizetype>(file.size()) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file grew while it was read.
            if (filled > maxBytes)
                failTooLarge(shownPath, filled, maxBytes);
            // Example: with maxBytes 1500, the 1001-byte buffer grows to min(2002, 1501) = 1501.
            // Filling all 1501 bytes then throws as too large.
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(qint64{filled} * 2, maxBytes + 1)));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    // The buffer is trimmed to what was actually read.
    bytes.resize(filled);
    return bytes;
}
