#include "FreeNameCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString &what, const QString &reason) {
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
}

// Gives from the name to, unless a file already has it (then errno is EEXIST).
bool renameWithoutReplacing(const QString &from, const QString &to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system that cannot rename that way: a hard link never replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

} // namespace

QString numberedName(const QString &target, int n) {
    if (n <= 1)
        return target;
    const QFileInfo info(target);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden file's name, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString numbered = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    return target.left(target.size() - name.size()) + numbered;
}

QString copyWithoutOverwriting(const QString &source, const QString &target) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取文件 \"%1\"").arg(source), input.errorString());

    const QFileInfo targetInfo(target);
    QTemporaryFile copy(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    if (!copy.open())
        fail(QStringLiteral("无法写入文件 \"%1\"").arg(target), copy.errorString());
    constexpr qint64 chunk = 1 << 20;
    while (!input.atEnd()) {
        const QByteArray bytes = input.read(chunk);
        if (bytes.isEmpty() && input.error() != QFile::NoError)
            fail(QStringLiteral("无法读取文件 \"%1\"").arg(source), input.errorString());
        // A short write says nothing of its cause; the next one fails with the system's reason.
        for (qint64 done = 0; done < bytes.size();) {
            const qint64 step = copy.write(bytes.constData() + done, bytes.size() - done);
            if (step <= 0)
                fail(QStringLiteral("无法写入文件 \"%1\"").arg(target), copy.errorString());
            done += step;
        }
    }
    if (!copy.flush())
        fail(QStringLiteral("无法写入文件 \"%1\"").arg(target), copy.errorString());
    // The name is given only to a copy that is on the disk.
    if (::fsync(copy.handle()) != 0)
        fail(QStringLiteral("无法写入文件 \"%1\"").arg(target), systemReason());
    copy.setPermissions(input.permissions());

    // The first free name takes the whole copy; a name taken meanwhile by someone else is skipped.
    for (int n = 1; n < 10000; ++n) {
        const QString name = numberedName(target, n);
        if (renameWithoutReplacing(copy.fileName(), name)) {
            copy.setAutoRemove(false);
            return name;
        }
        if (errno != EEXIST)
            fail(QStringLiteral("无法写入文件 \"%1\"").arg(name), systemReason());
    }
    fail(QStringLiteral("无法写入文件 \"%1\"").arg(target), QStringLiteral("no free name"));
}
