#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

#include <unistd.h>

// A small tmpfs of its own under a folder, for tests of a disk that fills up. Mounting needs root:
// mounted() says whether there is one, and the test skips otherwise.
class SmallDisk {
public:
    SmallDisk(const QString &path, const QString &size) : path_(path) {
        mounted_ = QDir().mkpath(path) && ::geteuid() == 0 &&
                   QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    const QString &path() const { return path_; }

private:
    QString path_;
    bool mounted_ = false;
};
