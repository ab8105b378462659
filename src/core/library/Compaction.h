#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Rewrites the library file compactly, keeping every row and ID. The compacted copy is written and
// checked beside the library ("<name>.$$$") and only then replaces it by an atomic rename, so the
// library is never missing or half written. Throws, leaving the library as it was, on any failure.
// No connection to the library may be open while this runs.
void compactLibraryFile(const QString &libraryPath, const QByteArray &key);
// The same for a library with the shared key.
void compactLibraryFile(const QString &libraryPath);

namespace db {
class Connection;
}

// The same rewrite into a copy encrypted with another key. adjust runs on the copy, opened with the
// new key, before it replaces the library, so what must change with the key (the password kept in
// the library) changes in the same atomic step.
void rekeyLibraryFile(const QString &libraryPath, const QByteArray &oldKey, const QByteArray &newKey,
                      const std::function<void(db::Connection &)> &adjust);

// "<path without its extension>.$$$"
QString compactionTempPath(const QString &libraryPath);

// Removes the copy a compaction or a change of key left when the program was cut short (with the
// engine's side files of it). Such a copy may hold the whole library under the shared key (a
// password being taken away), so it must not outlive the operation that made it. Only for the
// holder of the library's lock: another program may be compacting otherwise.
void removeStaleCopies(const QString &libraryPath);
