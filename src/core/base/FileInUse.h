#pragma once

#include <QString>

// Whether another program holds the file so that it must not be replaced under it: false when there
// is no such file; true when it cannot be opened for reading and writing, or when another open file
// holds a lock on it, whole-file (flock) or a record lock (fcntl), such as editors take on the
// documents they have open. Looking leaves no lock behind.
bool fileInUse(const QString &path);
