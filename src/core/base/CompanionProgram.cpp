#include "CompanionProgram.h"

#include "ProgramFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString findCompanionProgram(const QString &name) {
    if (name.isEmpty())
        return {};
    const QFileInfo beside(executableFolder() + name);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    // A name with a folder in it names that file only; PATH is searched for bare names.
    if (name.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(name);
}

bool startDetachedProgram(const QString &path, const QStringList &arguments) {
    if (path.isEmpty())
        return false;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(programFolder());
    // The started program's output is its own, not mixed into ours.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool startCompanionProgram(const QString &name, const QStringList &arguments) {
    return startDetachedProgram(findCompanionProgram(name), arguments);
}
