#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Recordings a recorder left unfinished in a folder (the program was killed, or the machine went
// down, while it wrote them) are made whole under the names they were to have; a file some running
// recorder still writes is left alone. freshName gives a name when that one is taken meanwhile.
// Answers one line for each file it looked at, for the error log.
QStringList recoverUnfinishedRecordings(const QString &folder, const std::function<QString()> &freshName);
