/*
 * Takes an exclusive, non-blocking flock on "<library>.lock"; if another process holds it, the
 * descriptor is closed and held() answers false.
 */
#include "LibraryLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

LibraryLock::LibraryLock(const QString &libraryPath) {
    const QByteArray path = QFile::encodeName(libraryPath + QStringLiteral(".lock"));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

LibraryLock::~LibraryLock() {
    if (fd_ >= 0)
        ::close(fd_);
}
