/*
 * Rewrites an encrypted library into a fresh copy beside it and swaps the copy in.
 * sqlcipher_export writes the library into a copy made under the new key, and the copy is
 * reopened, optionally adjusted, checked for integrity and folded out of write-ahead logging. It
 * is then renamed over the original, with the folder synced so the rename lasts. Compaction takes
 * the same path with the key unchanged. Any failure removes the copy and its side files and
 * rethrows, and the original is replaced only by the final rename.
 */
#include "Compaction.h"

#include "LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

void removeIfExists(const QString &path) {
    // A dangling symlink reports exists() as false, so isSymLink catches it; QFile::remove then
    // removes the link, not its target.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(path))
        fail(QStringLiteral("无法删除文件 \"%1\"").arg(path));
}

// The copy and the side files SQLite may create beside it; the empty suffix stands for the copy
// itself.
constexpr const char *copySuffixes[] = {"", "-wal", "-shm", "-journal"};

void syncFolderOf(const QString &path) {
    // Syncing the directory makes a rename or removal inside it durable; a folder that cannot be
    // opened is skipped without error.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void exportInto(const QString &libraryPath, const QByteArray &oldKey, const QString &tempPath,
                const QByteArray &newKey) {
    // The library is opened without permission to create files, so ATTACH needs the copy to exist.
    db::Connection::open(tempPath, newKey, db::OpenMode::CreateIfMissing);
    db::Connection library = openLibrary(libraryPath, oldKey);
    // The copy must use the same cipher settings as every other open of the library.
    library.exec("PRAGMA cipher_default_page_size = 16384;");
    library.prepare("ATTACH DATABASE ?1 AS compacted KEY ?2")
        .bind(1, tempPath)
        .bind(2, QString::fromUtf8(newKey))
        .run();
    // sqlcipher_export copies schema and data from main into the attached copy, which encrypts
    // them under the copy's key.
    library.prepare("SELECT sqlcipher_export('compacted')").run();
    library.exec("DETACH DATABASE compacted;");
}

void checkCopy(const QString &tempPath, const QByteArray &key,
               const std::function<void(db::Connection &)> &adjust) {
    // Opened the way the library itself is opened, so a copy that cannot be read with the new key
    // throws here, before the swap.
    db::Connection copy = openLibrary(tempPath, key);
    // adjust runs before the integrity check, so whatever it changes is checked too.
    if (adjust)
        adjust(copy);
    {
        db::Statement check = copy.prepare("PRAGMA integrity_check");
        check.step();
        if (check.text(0) != QLatin1String("ok"))
            fail(QStringLiteral("压缩后的数据库不完整: %1").arg(check.text(0)));
    }
    // Truncating the log and leaving WAL mode puts everything into the single file, so the rename
    // moves the whole database and no -wal file has to follow it.
    copy.exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
}

} // namespace

QString compactionTempPath(const QString &libraryPath) {
    const QFileInfo info(libraryPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For example, notes.lib gives notes.$$$ in the same folder, and a name without a dot gets
    // .$$$ appended.
    return info.dir().filePath((dot < 0 ? name : name.left(dot)) + QStringLiteral(".$$$"));
}

void removeStaleCopies(const QString &libraryPath) {
    const QString tempPath = compactionTempPath(libraryPath);
    // Files only: anything else under that name is no copy of ours (and compaction refuses it). One
    // that cannot be removed does not keep the library from opening.
    for (const char *suffix : copySuffixes)
        if (const QFileInfo copy(tempPath + QLatin1String(suffix)); copy.isSymLink() || copy.isFile())
            QFile::remove(copy.filePath());
    syncFolderOf(libraryPath);
}

void compactLibraryFile(const QString &libraryPath) {
    compactLibraryFile(libraryPath, libraryPassword());
}

// Compaction is a rekey to the same key with no adjustment.
void compactLibraryFile(const QString &libraryPath, const QByteArray &key) {
    rekeyLibraryFile(libraryPath, key, key, {});
}

void rekeyLibraryFile(const QString &libraryPath, const QByteArray &oldKey, const QByteArray &newKey,
                      const std::function<void(db::Connection &)> &adjust) {
    const QString tempPath = compactionTempPath(libraryPath);
    // Leftovers are removed first, and removeIfExists throws if one cannot go, before anything is
    // written.
    for (const char *suffix : copySuffixes)
        removeIfExists(tempPath + QLatin1String(suffix));
    try {
        if (!QFileInfo::exists(libraryPath))
            fail(QStringLiteral("找不到文件 \"%1\"").arg(libraryPath));
        exportInto(libraryPath, oldKey, tempPath, newKey);
        checkCopy(tempPath, newKey, adjust);
        // A write-ahead log left beside the old file would be applied to the new one.
        if (QFileInfo(libraryPath + QStringLiteral("-wal")).size() > 0)
            fail(QStringLiteral("曲谱库正被使用"));
        // On POSIX rename replaces the target atomically, so the library path names either the old
        // file or the new one, never a partial file.
        if (std::rename(QFile::encodeName(tempPath).constData(),
                        QFile::encodeName(libraryPath).constData()) != 0)
            fail(QStringLiteral("无法将 \"%1\" 改名为 \"%2\": %3")
                     .arg(tempPath, libraryPath, QString::fromLocal8Bit(std::strerror(errno))));
        syncFolderOf(libraryPath);
    } catch (...) {
        // QFile::remove ignores its own failures here, so the exception that is rethrown is the
        // one that stopped the rekey.
        for (const char *suffix : copySuffixes)
            QFile::remove(tempPath + QLatin1String(suffix));
        throw;
    }
}
