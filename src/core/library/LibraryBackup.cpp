#include "LibraryBackup.h"

#include "Compaction.h"
#include "Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// 64 pages of 16 KB: a step is short enough for a cancel to be heard at once.
constexpr int pagesPerStep = 64;
// How long the copy keeps a writer waiting at most; the engine's busy timeout is 5 s.
constexpr qint64 holdMilliseconds = 2000;

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

void syncFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = systemError();
        if (fd >= 0)
            ::close(fd);
        fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(shown(path), reason));
    }
    ::close(fd);
}

void syncFolderOf(const QString &path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void renameFile(const QString &from, const QString &to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("无法将 \"%1\" 改名为 \"%2\": %3").arg(shown(from), shown(to), systemError()));
}

void removeWithSideFiles(const QString &path) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

std::function<void()> &holdForTests() {
    static std::function<void()> hold;
    return hold;
}

struct BackupCloser {
    void operator()(sqlite3_backup *backup) const { sqlite3_backup_finish(backup); }
};

// Copies from into a new file to, flushed; calls reached("copying") once the first piece is
// written. Never replaces a file that exists.
void copyFile(const QString &from, const QString &to, const std::function<void(const char *)> &reached) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取文件 \"%1\": %2").arg(shown(from), source.errorString()));
    const QByteArray target = QFile::encodeName(to);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(QStringLiteral("无法创建文件 \"%1\": %2").arg(shown(to), systemError()));
    auto failWrite = [&](const QString &reason) {
        ::close(fd);
        ::unlink(target.constData());
        fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(shown(to), reason));
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool first = true;
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0)
            failWrite(source.errorString());
        if (got == 0)
            break;
        qint64 written = 0;
        while (written < got) {
            const ssize_t wrote =
                ::write(fd, buffer.constData() + written, static_cast<size_t>(got - written));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                failWrite(systemError());
            written += wrote;
        }
        if (first && reached) {
            first = false;
            reached("copying");
        }
    }
    if (::fsync(fd) != 0)
        failWrite(systemError());
    if (::close(fd) != 0) {
        ::unlink(target.constData());
        fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(shown(to), systemError()));
    }
}

} // namespace

bool backupLibrary(const QString &libraryPath, const QByteArray &key, const QString &targetPath,
                   const std::function<bool(int remaining, int total)> &step) {
    if (QFileInfo(targetPath).absoluteFilePath() == QFileInfo(libraryPath).absoluteFilePath())
        fail(QStringLiteral("不能把曲谱库备份到它自己"));
    const QString part = targetPath + QStringLiteral(".part");
    removeWithSideFiles(part);
    try {
        {
            db::Connection source = db::Connection::open(libraryPath, key);
            db::Connection copy = db::Connection::open(part, key, db::OpenMode::CreateIfMissing);
            // The copy is flushed once, whole, before it takes its name; a copy cut short is never
            // used. Without these each step of the copy would be a commit flushed to the disk.
            copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
            // One read transaction for the copy, so that it holds one moment of the library whatever
            // is committed meanwhile and never starts again. A writer's commit waits for it, so it
            // lets go now and then, well within the engine's busy timeout; should the library
            // have changed by then, the engine starts the copy again.
            const char *beginRead = "BEGIN; SELECT count(*) FROM sqlite_master;";
            source.exec(beginRead);
            QElapsedTimer held;
            held.start();
            if (holdForTests())
                holdForTests()();
            {
                std::unique_ptr<sqlite3_backup, BackupCloser> backup(
                    sqlite3_backup_init(copy.handle(), "main", source.handle(), "main"));
                if (!backup)
                    throw db::Error(sqlite3_errmsg(copy.handle()), sqlite3_errcode(copy.handle()));
                for (;;) {
                    const int result = sqlite3_backup_step(backup.get(), pagesPerStep);
                    if (result == SQLITE_DONE)
                        break;
                    if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;
                    }
                    if (result != SQLITE_OK)
                        throw db::Error(sqlite3_errstr(result), result);
                    if (held.elapsed() >= holdMilliseconds) {
                        source.exec("COMMIT;");
                        source.exec(beginRead);
                        held.restart();
                    }
                    if (step && !step(sqlite3_backup_remaining(backup.get()),
                                      sqlite3_backup_pagecount(backup.get()))) {
                        backup.reset();
                        source.exec("COMMIT;");
                        removeWithSideFiles(part);
                        return false;
                    }
                }
                const int finished = sqlite3_backup_finish(backup.release());
                if (finished != SQLITE_OK)
                    throw db::Error(sqlite3_errmsg(copy.handle()), finished);
            }
            source.exec("COMMIT;");
            if (step)
                step(0, 0);
        }
        syncFile(part);
        renameFile(part, targetPath);
        syncFolderOf(targetPath);
        return true;
    } catch (...) {
        removeWithSideFiles(part);
        throw;
    }
}

void setBackupHoldForTests(std::function<void()> hold) {
    holdForTests() = std::move(hold);
}

void checkLibraryCopy(const QString &path, const QByteArray &key) {
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("找不到文件 \"%1\"").arg(shown(path)));
    std::optional<db::Connection> copy;
    try {
        copy.emplace(db::Connection::open(path, key));
    } catch (const db::Error &error) {
        fail(QStringLiteral("\"%1\" 不是用当前密钥加密的曲谱库备份, 无法打开。\n(%2)")
                 .arg(shown(path), QString::fromUtf8(error.what())));
    }
    try {
        copy->prepare("SELECT ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note FROM PData LIMIT 0");
        copy->prepare("SELECT Pass FROM PassW LIMIT 0");
    } catch (const db::Error &) {
        fail(QStringLiteral("\"%1\" 不是曲谱库: 缺少曲谱库的数据表。").arg(shown(path)));
    }
    db::Statement check = copy->prepare("PRAGMA integrity_check");
    QStringList problems;
    while (check.step())
        problems << check.text(0);
    if (problems != QStringList{QStringLiteral("ok")})
        fail(QStringLiteral("曲谱库备份 \"%1\" 已损坏:\n%2")
                 .arg(shown(path), problems.mid(0, 5).join(QLatin1Char('\n'))));
}

QString previousLibraryPath(const QString &libraryPath) {
    return QFileInfo(libraryPath).dir().filePath(QStringLiteral("PicData.bak"));
}

void restoreLibraryFile(const QString &libraryPath, const QByteArray &key, const QString &backupPath,
                        const std::function<void(const char *step)> &reached) {
    auto reach = [&](const char *step) {
        if (reached)
            reached(step);
    };
    checkLibraryCopy(backupPath, key);
    reach("checked");
    const QString copy = compactionTempPath(libraryPath);
    removeWithSideFiles(copy);
    try {
        copyFile(backupPath, copy, reached);
        reach("copied");
        checkLibraryCopy(copy, key);
        reach("checkedCopy");
        // A journal left beside the library would be played into the copy once it takes its name.
        for (const char *suffix : {"-journal", "-wal"})
            if (QFileInfo(libraryPath + QLatin1String(suffix)).size() > 0)
                fail(QStringLiteral("曲谱库正被使用, 无法恢复"));

        // The library as it was, under its second name: a link where the file system has them
        // (the library never misses a moment), else a copy that takes its name whole.
        const QString previous = previousLibraryPath(libraryPath);
        const QString previousPart = previous + QStringLiteral(".part");
        QFile::remove(previousPart);
        if (::link(QFile::encodeName(libraryPath).constData(), QFile::encodeName(previousPart).constData()) !=
            0)
            copyFile(libraryPath, previousPart, {});
        renameFile(previousPart, previous);
        syncFolderOf(previous);
        reach("kept");

        renameFile(copy, libraryPath);
        syncFolderOf(libraryPath);
        reach("replaced");
    } catch (...) {
        removeWithSideFiles(copy);
        throw;
    }
}
