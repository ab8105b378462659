#include "LibraryBackup.h"

#include "Compaction.h"
#include "Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace {

// The longest a backup keeps a writer waiting; the engine's busy timeout is 5 s.
constexpr qint64 longestHoldMilliseconds = 2000;
// The start of the file that holds its first page and, in a library, the table of its tables.
constexpr qint64 firstPagesBytes = 64 * 1024;

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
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

// A file descriptor closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }
    // Closes now, answering whether the system took every byte.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

void writeAt(const FileDescriptor &file, const QString &path, const char *bytes, qint64 length,
             qint64 offset) {
    while (length > 0) {
        const ssize_t wrote = ::pwrite(file.get(), bytes, static_cast<size_t>(length), offset);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(shown(path), systemError()));
        bytes += wrote;
        length -= wrote;
        offset += wrote;
    }
}

// The library's file as the engine holds it open: read through the engine's own descriptor, since
// closing another descriptor of the file would drop every lock this process holds on it.
sqlite3_file *engineFileOf(db::Connection &connection) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        fail(QStringLiteral("无法读取曲谱库文件 \"%1\"").arg(shown(connection.path())));
    return file;
}

// Counts up whenever another connection commits to the library.
std::int64_t dataVersion(db::Connection &connection) {
    db::Statement version = connection.prepare("PRAGMA data_version");
    version.step();
    return version.integer(0);
}

// A backup's own copy is checked for what its making can spoil (the key, the tables); the engine's
// full check of every page waits for a restore, which runs it before the copy may replace anything.
enum class CheckDepth { Tables, Full };

// The file at path opened with key; throws, with the reason told in Chinese, when it does not open.
db::Connection openCopy(const QString &path, const QByteArray &key) {
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("找不到文件 \"%1\"").arg(shown(path)));
    try {
        return db::Connection::open(path, key);
    } catch (const db::Error &error) {
        fail(QStringLiteral("\"%1\" 不是用当前密钥加密的曲谱库备份, 无法打开。\n(%2)")
                 .arg(shown(path), QString::fromUtf8(error.what())));
    }
}

// Throws, with the reason told in Chinese, unless the copy has the library's tables and, checked in
// full, passes the engine's check.
void checkCopy(db::Connection &copy, CheckDepth depth) {
    const QString path = copy.path();
    try {
        copy.prepare("SELECT ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note FROM PData LIMIT 0");
        copy.prepare("SELECT Pass FROM PassW LIMIT 0");
    } catch (const db::Error &) {
        fail(QStringLiteral("\"%1\" 不是曲谱库: 缺少曲谱库的数据表。").arg(shown(path)));
    }
    if (depth == CheckDepth::Tables)
        return;
    QStringList problems;
    try {
        db::Statement check = copy.prepare("PRAGMA integrity_check");
        while (check.step())
            problems << check.text(0);
    } catch (const db::Error &error) {
        problems << QString::fromUtf8(error.what());
    }
    if (problems != QStringList{QStringLiteral("ok")})
        fail(QStringLiteral("曲谱库备份 \"%1\" 已损坏:\n%2")
                 .arg(shown(path), problems.mid(0, 5).join(QLatin1Char('\n'))));
}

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
                   const std::function<bool(qint64 remaining, qint64 total)> &step, const BackupPace &pace) {
    if (QFileInfo(targetPath).absoluteFilePath() == QFileInfo(libraryPath).absoluteFilePath())
        fail(QStringLiteral("不能把曲谱库备份到它自己"));
    const QString part = unfinishedBackupPath(targetPath);
    // What a backup killed midway left under this name.
    removeWithSideFiles(part);
    try {
        qint64 size = 0;
        std::optional<FileDescriptor> copy;
        // The copy opened for its check while the rest of it is written: opening derives the key
        // from the password, which takes a moment of the processor.
        std::future<db::Connection> opener;
        {
            db::Connection source = db::Connection::open(libraryPath, key);
            sqlite3_file *library = engineFileOf(source);
            copy.emplace(
                ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (copy->get() < 0)
                fail(QStringLiteral("无法创建文件 \"%1\": %2").arg(shown(part), systemError()));

            // A read transaction holds the file still: in the library's rollback-journal mode no
            // writer can change a byte of it until the read ends. (The first read is what takes
            // the lock.)
            const char *beginRead = "BEGIN; SELECT count(*) FROM sqlite_master;";
            source.exec(beginRead);
            std::int64_t version = dataVersion(source);
            if (holdForTests())
                holdForTests()();
            qint64 hold = pace.holdMilliseconds;
            QElapsedTimer held;
            held.start();
            QByteArray buffer(static_cast<qsizetype>(std::max<qint64>(pace.pieceBytes, 4096)),
                              Qt::Uninitialized);
            for (bool again = true; again;) {
                again = false;
                sqlite3_int64 fileSize = 0;
                if (const int sized = library->pMethods->xFileSize(library, &fileSize); sized != SQLITE_OK)
                    throw db::Error(sqlite3_errstr(sized), sized);
                size = fileSize;
                for (qint64 offset = 0; offset < size;) {
                    const int length = static_cast<int>(std::min<qint64>(buffer.size(), size - offset));
                    if (const int read = library->pMethods->xRead(library, buffer.data(), length, offset);
                        read != SQLITE_OK)
                        fail(QStringLiteral("无法读取曲谱库文件 \"%1\": %2")
                                 .arg(shown(libraryPath), QString::fromUtf8(sqlite3_errstr(read))));
                    writeAt(*copy, part, buffer.constData(), length, offset);
                    offset += length;
                    if (!opener.valid() && offset >= std::min<qint64>(size, firstPagesBytes))
                        opener = std::async(std::launch::async, [part, key] { return openCopy(part, key); });
                    if (step && !step(size - offset, size)) {
                        source.exec("COMMIT;");
                        copy.reset();
                        removeWithSideFiles(part);
                        return false;
                    }
                    if (offset < size && held.elapsed() >= hold) {
                        // A writer waiting for the read goes first; should it have changed the
                        // library, the copy starts again and holds on longer.
                        source.exec("COMMIT;");
                        source.exec(beginRead);
                        held.restart();
                        if (const std::int64_t now = dataVersion(source); now != version) {
                            version = now;
                            hold = std::min(hold * 2, longestHoldMilliseconds);
                            again = true;
                            // Its first pages are written anew; the copy is opened again after.
                            if (opener.valid())
                                opener.wait();
                            opener = {};
                            break;
                        }
                    }
                }
            }
            source.exec("COMMIT;");
        }
        // A pass over a library that had shrunk leaves the end of a longer one behind it.
        if (::ftruncate(copy->get(), size) != 0)
            fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(shown(part), systemError()));
        // The copy goes to the disk while it is opened as a restore would open it, before it counts
        // as a backup.
        std::future<QString> flushed = std::async(std::launch::async, [&copy] {
            return ::fsync(copy->get()) == 0 && copy->close() ? QString() : systemError();
        });
        std::optional<db::Connection> checked;
        try {
            if (opener.valid())
                checked.emplace(opener.get());
        } catch (const std::exception &) {
            // Opened too early (the library's schema reaching past the first pages): once more
            // below, now that the copy is whole.
        }
        if (!checked)
            checked.emplace(openCopy(part, key));
        checkCopy(*checked, CheckDepth::Tables);
        checked.reset();
        if (const QString failure = flushed.get(); !failure.isEmpty())
            fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(shown(part), failure));
        if (step && !step(0, size)) {
            removeWithSideFiles(part);
            return false;
        }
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

QString unfinishedBackupPath(const QString &targetPath) {
    return targetPath + QStringLiteral(".part");
}

void checkLibraryCopy(const QString &path, const QByteArray &key) {
    db::Connection copy = openCopy(path, key);
    checkCopy(copy, CheckDepth::Full);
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
    if (backupPath.endsWith(QStringLiteral(".part")))
        fail(QStringLiteral("\"%1\" 是一次没有完成的备份, 不能用来恢复。").arg(shown(backupPath)));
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
