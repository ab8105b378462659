/*
 * Points TABVORA_HOME at a fresh temporary folder for one test, optionally holding new library and
 * catalogue files, and restores the variable afterwards. Relative names resolve inside the folder.
 */
#include "TempProgramFolder.h"

#include "LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TempProgramFolder::TempProgramFolder(bool withDatabases) : previousHome_(qgetenv("TABVORA_HOME")) {
    qputenv("TABVORA_HOME", QFile::encodeName(dir_.path()));
    if (withDatabases) {
        createLibraryFile(libraryPath());
        createCatalogueFile(file(QLatin1String(catalogueFileName)));
    }
}

TempProgramFolder::~TempProgramFolder() {
    // An earlier value that was set but empty is indistinguishable here, so it ends up unset.
    if (previousHome_.isEmpty())
        qunsetenv("TABVORA_HOME");
    else
        qputenv("TABVORA_HOME", previousHome_);
}

QString TempProgramFolder::libraryPath() const {
    return file(QLatin1String(libraryFileName));
}

void TempProgramFolder::writeFile(const QString &name, const QByteArray &bytes) const {
    const QString path = QFileInfo(name).isAbsolute() ? name : file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // ASSERT_TRUE only returns from this void helper, so the test itself continues after a failed
    // open.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    out.write(bytes);
}

QByteArray TempProgramFolder::readFile(const QString &name) const {
    QFile in(QFileInfo(name).isAbsolute() ? name : file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}
