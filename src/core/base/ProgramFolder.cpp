/*
 * Decides the program's folders from TABVORA_HOME, the executable's folder and the user's data
 * folder, in that priority, and resolves relative file names against them. Each public function
 * calls programFolders afresh, so the environment and the file system are looked at again on every
 * call.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString withSlash(const QString &folder) {
    // The path is made absolute and cleaned before the slash is added, so a relative "a/../b"
    // becomes an absolute ".../b/".
    QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

// The library file's name, as the library layer names it; the folder decision only asks whether
// one is there.
const QString libraryFile = QStringLiteral("PicData.pdb");

} // namespace

ProgramFolders decideProgramFolders(const QString &home, const QString &executableFolder,
                                    const QString &userDataFolder) {
    ProgramFolders folders;
    if (!home.isEmpty()) {
        folders.data = folders.assets = folders.executables = withSlash(home);
        return folders;
    }
    folders.executables = withSlash(executableFolder);
    const QFileInfo executables(folders.executables);
    // A portable copy needs both a writable executables folder and the library file already in it;
    // a freshly unpacked copy without a library counts as installed.
    if (executables.isWritable() && QFileInfo::exists(folders.executables + libraryFile)) {
        folders.data = folders.assets = folders.executables;
        return folders;
    }
    folders.portable = false;
    folders.data = withSlash(userDataFolder);
    // Installed under a prefix: <prefix>/bin beside <prefix>/share/tabvora.
    const QString shared = folders.executables + QStringLiteral("../share/tabvora");
    folders.assets = QFileInfo(shared).isDir() ? withSlash(shared) : folders.executables;
    return folders;
}

QString userDataFolder() {
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/tabvora"));
}

ProgramFolders programFolders() {
    return decideProgramFolders(qEnvironmentVariable("TABVORA_HOME"), QCoreApplication::applicationDirPath(),
                                userDataFolder());
}

QString programFolder() {
    return programFolders().data;
}

QString executableFolder() {
    return programFolders().executables;
}

QString findProgramFile(const QString &relativePath) {
    return findProgramFile(programFolders(), relativePath);
}

QString findProgramFile(const ProgramFolders &folders, const QString &relativePath) {
    // Empty and absolute paths come back unchanged, without looking at the disk.
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath))
        return relativePath;
    const QString asset = QDir::cleanPath(folders.assets + relativePath);
    for (const QString &candidate : {asset, QDir::cleanPath(folders.data + relativePath),
                                     QDir::current().absoluteFilePath(relativePath)})
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    // When no candidate exists, the caller still gets a path, the one under the assets folder.
    return asset;
}

bool makeDataFolder() {
    return QDir().mkpath(programFolder());
}
