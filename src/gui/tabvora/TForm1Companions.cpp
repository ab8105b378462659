// Skins, companion programs, the user guide and the about box.
#include "TForm1.h"

#include "AboutBox.h"
#include "CompanionProgram.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "WindowsPath.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The stored skin paths are Windows text, relative to the working directory; the recorder reads
// the same entry.
const QString gtpSkin = QStringLiteral(".\\Skin\\gtpskin.skn");
const QString mxSkin = QStringLiteral(".\\Skin\\mxskin.skn");
const QString plexmSkin = QStringLiteral(".\\Skin\\plexm.skn");
const QString dnSkin = QStringLiteral(".\\Skin\\dnskin.skn");
} // namespace

// The value is written before it is used, and the value read back is the one applied, so the
// stored setting and the look in force agree. A failed write throws and changes nothing.
void TForm1::chooseSkin(const QString &windowsPath) {
    IniFile config(programFolder() + QStringLiteral("config.ini"));
    config.writeString(QStringLiteral("skin"), QStringLiteral("path"), windowsPath);
    const QString stored = config.readString(QStringLiteral("skin"), QStringLiteral("path"));
    SkinData1.loadFromFile(localPathFromWindowsText(stored));
    if (!SkinData1.active())
        SkinData1.setActive(true);
}

void TForm1::N51Click() {
    chooseSkin(gtpSkin);
}

void TForm1::N52Click() {
    chooseSkin(mxSkin);
}

void TForm1::N53Click() {
    chooseSkin(plexmSkin);
}

void TForm1::N54Click() {
    chooseSkin(dnSkin);
}

// Missing companion programs start nothing and say nothing.
void TForm1::BitBtn8Click() {
    startDetachedProgram(executableFolder() + QStringLiteral("vireco"));
}

void TForm1::BitBtn11Click() {
    startCompanionProgram(QStringLiteral("kolvex"));
}

void TForm1::ToolButton22Click() {
    startDetachedProgram(QStandardPaths::findExecutable(QStringLiteral("tuxguitar")));
}

// The user guide: a compiled help file when one is installed, else our own page.
void TForm1::N41Click() {
    for (const char *name : {"help.chm", "help.html"}) {
        const QString path = findProgramFile(QLatin1String(name));
        if (QFileInfo(path).isFile()) {
            Dialogs::current().openDocument(path);
            return;
        }
    }
}

void TForm1::BitBtn13Click() {
    TAboutBox about(this);
    Dialogs::current().execModal(about);
}
