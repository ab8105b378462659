#pragma once

#include <QString>
#include <QStringList>

// Programs that run beside tabvora (the recorder, the score editor, the voice room, a tablature
// editor). They are started detached, never through a shell, and nothing waits for them.

// The companion program called name: the program folder's file first, then the one on PATH.
// Empty when neither exists as an executable file.
QString findCompanionProgram(const QString &name);

// Starts the program at path with arguments, detached, in the program folder. False when it could
// not be started (missing, not executable).
bool startDetachedProgram(const QString &path, const QStringList &arguments = {});

// Finds and starts a companion program; false when there is none or it could not start.
bool startCompanionProgram(const QString &name, const QStringList &arguments = {});
