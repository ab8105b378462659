#pragma once

#include <QString>

// Copies a file without ever replacing one: when the target exists, the copy takes the first free
// name of the form "name (2).ext", "name (3).ext", ... beside it. The copy is written under a
// temporary name first and takes its name only when it is whole, so a full disk or an end part-way
// leaves nothing behind. Answers the name the copy got; throws with the reason when there is no copy.
QString copyWithoutOverwriting(const QString &source, const QString &target);

// The n-th name tried for target (n = 1 is target itself): "name (n).ext", the extension being what
// follows the last dot of the file's own name.
QString numberedName(const QString &target, int n);
