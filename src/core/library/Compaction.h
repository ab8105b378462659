#pragma once

#include <QString>

// Rewrites the library file compactly, keeping every row and ID. The compacted copy is written and
// checked beside the library ("<name>.$$$") and only then replaces it by an atomic rename, so the
// library is never missing or half written. Throws, leaving the library as it was, on any failure.
// No connection to the library may be open while this runs.
void compactLibraryFile(const QString &libraryPath);

// "<path without its extension>.$$$"
QString compactionTempPath(const QString &libraryPath);
