#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A copy of the whole library taken while the program runs, and the library replaced from such a
// copy.

// Writes a consistent copy of the library into targetPath with SQLite's online backup, encrypted
// with the same key, so it opens as the library does. The copy is read through a connection of its
// own in one read transaction, so it holds the library as one moment saw it while writers carry on.
// A writer's commit waits for that read, 2 s at most: then the read lets go for it, and when the
// library has changed the copy starts again, until it runs through unchanged. It is written
// beside the target first ("<target>.part") and takes the target's name once it is whole and on the
// disk. step runs after each piece with the pages still to copy and the pages in all; answering
// false cancels. Answers false when cancelled; throws, leaving nothing behind, on failure.
bool backupLibrary(const QString &libraryPath, const QByteArray &key, const QString &targetPath,
                   const std::function<bool(int remaining, int total)> &step = {});

// Tests hold a backup at a known point: hold runs on the backup's thread once its read has begun,
// before the first page is copied.
void setBackupHoldForTests(std::function<void()> hold);

// Throws, with the reason told in Chinese, unless the file at path is a library copy this key
// opens: it opens with the key, passes integrity_check and has the library's tables.
void checkLibraryCopy(const QString &path, const QByteArray &key);

// "PicData.bak" beside the library.
QString previousLibraryPath(const QString &libraryPath);

// Replaces the closed library by the copy at backupPath, keeping the library as it was in
// previousLibraryPath. The copy is checked (checkLibraryCopy), copied beside the library into
// compactionTempPath, flushed and checked again, and only then takes the library's name by an
// atomic rename; a kill at any point leaves either library whole, and the next open removes the
// copy left beside it. reached runs at each step, by name, for tests. Throws, leaving the library
// as it was, on failure.
void restoreLibraryFile(const QString &libraryPath, const QByteArray &key, const QString &backupPath,
                        const std::function<void(const char *step)> &reached = {});
