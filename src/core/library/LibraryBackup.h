#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A copy of the whole library taken while the program runs, and the library replaced from such a
// copy.

// How a backup shares the library with its writers. The copy reads the file under a read lock,
// which holds every writer's commit back; after holdMilliseconds it lets go for a moment, and when
// a writer committed meanwhile the copy starts again, holding on twice as long each time (up to
// 2 s, well within the engine's 5 s busy timeout), so that it ends even while the library is
// written. Tests choose a small piece and a hold of 0 to meet the start again at will.
struct BackupPace {
    qint64 pieceBytes = 8 << 20;
    qint64 holdMilliseconds = 250;
};

// Writes a consistent copy of the library into targetPath while the program runs: the file's own
// bytes, read through a connection of its own under a read lock (see BackupPace), so the copy is
// the library as one moment saw it and keeps its key (its pages are encrypted already). It is
// written beside the target first ("<target>.part", a stale one removed first), flushed, checked
// (it opens with the key and has the library's tables; a restore checks every page) and only then
// takes the target's name. step runs
// after each piece with the bytes still to copy and the bytes in all, and once more with
// (0, total) after the check; answering false cancels. Answers false when cancelled; throws on
// failure. Either way nothing is left behind.
bool backupLibrary(const QString &libraryPath, const QByteArray &key, const QString &targetPath,
                   const std::function<bool(qint64 remaining, qint64 total)> &step = {},
                   const BackupPace &pace = {});

// Tests hold a backup at a known point: hold runs on the backup's thread once its read has begun,
// before the first piece is copied.
void setBackupHoldForTests(std::function<void()> hold);

// "<target>.part": where a backup writes before the copy is whole and checked. Never a finished
// backup, so a restore refuses it.
QString unfinishedBackupPath(const QString &targetPath);

// Throws, with the reason told in Chinese, unless the file at path is a library copy this key
// opens: it opens with the key, passes integrity_check and has the library's tables.
void checkLibraryCopy(const QString &path, const QByteArray &key);

// "PicData.bak" beside the library.
QString previousLibraryPath(const QString &libraryPath);

// Replaces the closed library by the copy at backupPath, keeping the library as it was in
// previousLibraryPath. An unfinished backup ("….part") is refused. The copy is checked (checkLibraryCopy),
// copied beside the library into compactionTempPath, flushed and checked again, and only then takes the
// library's name by an atomic rename; a kill at any point leaves either library whole, and the next open
// removes the copy left beside it. reached runs at each step, by name, for tests. Throws, leaving the library
// as it was, on failure.
void restoreLibraryFile(const QString &libraryPath, const QByteArray &key, const QString &backupPath,
                        const std::function<void(const char *step)> &reached = {});
