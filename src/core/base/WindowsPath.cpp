/*
 * Trims, turns backslashes into '/' and cleans; e.g. ".\Skin\gtpskin.skn" becomes
 * "Skin/gtpskin.skn" before findProgramFile resolves it.
 */
#include "WindowsPath.h"

#include "ProgramFolder.h"

#include <QDir>

QString localPathFromWindowsText(const QString &windowsPath) {
    QString path = windowsPath.trimmed();
    if (path.isEmpty())
        return path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : findProgramFile(QDir::cleanPath(path)));
}
