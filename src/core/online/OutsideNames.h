#pragma once

#include <QString>

// A name that came from outside (the online catalogue, a server's answer) as it may be shown and
// stored: it ends at its first NUL, as every C reader of the same text would end it, and loses its
// control characters, line and paragraph separators and the marks that reorder text, so that a
// stored name never hides what follows it or breaks the lines it is shown in.
QString nameFromOutside(const QString &name);
