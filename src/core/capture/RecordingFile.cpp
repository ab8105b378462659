/*
 * Owns the descriptor a recording is written through and holds an exclusive flock on it while it
 * is open. A file either starts empty through create, or is preallocated by reserve and then
 * renamed and locked by adopt. The streaming thread reports seeks and writes, which track the
 * furthest byte written. freeBytes counts the unused reserve as free, and trimReserve cuts it off
 * before close. The static helpers let recovery skip locked files, rename without replacing, and
 * detect network file systems.
 */
#include "RecordingFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Retries when a signal interrupts the open. O_CLOEXEC keeps the descriptor out of child
// processes. Mode 0644 applies only when the file is created.
int openFile(const QString &path, int flags) {
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

RecordingFile::~RecordingFile() {
    close();
}

// On any failure fd_ ends at -1 and path_ is left unchanged, so a failed open leaves the object
// closed.
bool RecordingFile::openLocked(const QString &path, bool truncate) {
    fd_ = openFile(path, O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0));
    if (fd_ < 0) {
        error_ = systemError();
        return false;
    }
    // Released by the system when this process ends, however it ends.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = QStringLiteral("the file is being written by another recorder");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

bool RecordingFile::create(const QString &path) {
    return openLocked(path, true);
}

// st_blocks counts 512-byte units. Example: a 1 GiB file with only 100 MiB allocated is still
// below 1 GiB of blocks, so it is allocated again. With bytes of 0 or less the file is only opened
// or created. On failure the file is unlinked even if it existed before.
bool RecordingFile::reserve(const QString &reservePath, qint64 bytes, bool recreate, QString &error) {
    const int fd = openFile(reservePath, O_RDWR | O_CREAT | (recreate ? O_TRUNC : 0));
    if (fd < 0) {
        error = systemError();
        return false;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    // Blocks really allocated, not a sparse file: writing into them cannot run out of space.
    int failure = ok ? 0 : errno;
    if (ok && bytes > 0 && (status.st_size < bytes || qint64(status.st_blocks) * 512 < bytes)) {
        failure = ::fallocate(fd, 0, 0, bytes) == 0 ? 0 : errno;
        // File systems without fallocate get their blocks written instead (it answers its error).
        if (failure == EOPNOTSUPP)
            failure = ::posix_fallocate(fd, 0, bytes);
        ok = failure == 0;
    }
    if (!ok) {
        error = QString::fromLocal8Bit(std::strerror(failure));
        // A reserve file holds no recording: one that cannot be made is not left behind.
        ::unlink(QFile::encodeName(reservePath).constData());
    }
    ::close(fd);
    return ok;
}

// The rename comes before the lock. If the lock then fails, the file stays under its new name.
// reserved_ is the file's size at adoption.
bool RecordingFile::adopt(const QString &reservePath, const QString &path) {
    if (::rename(QFile::encodeName(reservePath).constData(), QFile::encodeName(path).constData()) != 0) {
        error_ = systemError();
        return false;
    }
    if (!openLocked(path, false))
        return false;
    struct stat status {};
    reserved_ = ::fstat(fd_, &status) == 0 ? qint64(status.st_size) : 0;
    return true;
}

// Because position_ follows seeks, rewriting a header does not move the end. Example: writing 100
// bytes at 0 gives an end of 100; after a seek to 0 and a 10-byte write, position_ is 10 and the
// end stays 100.
void RecordingFile::noteWrite(qint64 bytes) {
    position_ += bytes;
    if (position_ > writtenEnd_)
        writtenEnd_ = position_;
}

// Returns -1 when closed or when the disk cannot be queried. Example: 50 MiB free on disk, 200 MiB
// reserved and 120 MiB written give 130 MiB.
qint64 RecordingFile::freeBytes() const {
    struct statvfs disk {};
    if (fd_ < 0 || ::fstatvfs(fd_, &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) + qMax<qint64>(0, reserved_ - writtenEnd_);
}

// Does nothing and reports success when no reserve lies past the written end, or when nothing has
// been written yet.
bool RecordingFile::trimReserve() {
    if (fd_ < 0 || reserved_ <= writtenEnd_ || writtenEnd_ <= 0)
        return true;
    if (::ftruncate(fd_, writtenEnd_) != 0) {
        error_ = systemError();
        return false;
    }
    return true;
}

// Can be called repeatedly, and the destructor relies on this. The file's lock goes with the
// descriptor.
void RecordingFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// On failure path_ keeps the old name and error_ holds the reason.
bool RecordingFile::moveTo(const QString &path) {
    if (!renameWithoutReplacing(path_, path)) {
        error_ = systemError();
        return false;
    }
    path_ = path;
    return true;
}

// RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL means the file system lacks
// the flag. Any other error is returned with errno intact.
bool RecordingFile::renameWithoutReplacing(const QString &from, const QString &to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system that cannot rename that way: look first, then rename.
    if (::access(target.constData(), F_OK) == 0) {
        // EEXIST is set so that callers reading errno, as moveTo does, report the existing target.
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// A file that cannot be opened counts as not in use. Only EWOULDBLOCK counts as held. A lock taken
// here is released by the close.
bool RecordingFile::isInUse(const QString &path) {
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool RecordingFile::isNetworkFileSystem(qint64 type) {
    switch (type) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFE534D42: // SMB2
    case 0xFF534D42: // CIFS
    case 0x65735546: // FUSE (sshfs and the like)
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

// Returns false when statfs fails. f_type goes through quint32 so that types with the high bit
// set, such as 0xFE534D42, stay positive and match their case labels.
bool RecordingFile::onNetworkDrive(const QString &folder) {
    struct statfs disk {};
    return ::statfs(QFile::encodeName(folder).constData(), &disk) == 0 &&
           isNetworkFileSystem(qint64(quint32(disk.f_type)));
}
