/*
 * Restarts through a replaceable handler; with none set, the program starts detached in the
 * current working directory with this process's arguments minus its own name, and endProcess then
 * ends this process.
 */
#include "ProgramRestart.h"

#include "ProcessEnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {
std::function<void(const QString &, const QStringList &)> &restart() {
    static std::function<void(const QString &, const QStringList &)> handler;
    return handler;
}
} // namespace

void restartProgram(const QString &executable) {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (restart()) {
        restart()(executable, arguments);
        return;
    }
    QProcess::startDetached(executable, arguments, QDir::currentPath());
    endProcess(0);
}

void setProgramRestart(std::function<void(const QString &, const QStringList &)> handler) {
    restart() = std::move(handler);
}
