#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starts the program file again, detached, with the arguments this process was started with, and
// ends this process through endProcess. The caller names the file before an update replaces it,
// while the system still knows its path. Tests replace the restart to observe it.
void restartProgram(const QString &executable);
void setProgramRestart(std::function<void(const QString &executable, const QStringList &arguments)> restart);
