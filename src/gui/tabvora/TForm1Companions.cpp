// Skins, companion programs, the user guide and the about box.
#include "TForm1.h"

#include "AboutBox.h"
#include "CompanionProgram.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "WindowsPath.h"

#include <QDir>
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

// A companion program that is missing starts nothing; the user is told what to install.
void TForm1::BitBtn8Click() {
    if (!startDetachedProgram(executableFolder() + QStringLiteral("vireco")))
        showWarning(QStringLiteral("无法启动录像程序 vireco：程序目录 %1 中没有它。\n请重新安装 Tabvora "
                                   "（sudo apt install --reinstall tabvora）。")
                        .arg(QDir::toNativeSeparators(executableFolder())));
}

void TForm1::BitBtn11Click() {
    if (!startCompanionProgram(QStringLiteral("kolvex")))
        showWarning(
            QStringLiteral("找不到曲谱编辑程序 kolvex，无法编曲谱。\n请安装 kolvex，把它放到程序目录 %1 "
                           "或系统路径（PATH）中的目录里。")
                .arg(QDir::toNativeSeparators(executableFolder())));
}

void TForm1::ToolButton22Click() {
    if (!startDetachedProgram(QStandardPaths::findExecutable(QStringLiteral("tuxguitar"))))
        showWarning(
            QStringLiteral("找不到吉他谱编辑程序 TuxGuitar。\n请安装它（sudo apt install tuxguitar）。"));
}

// The user guide: a compiled help file when one is installed, else our own page.
void TForm1::N41Click() {
    for (const char *name : {"help.chm", "help.html"}) {
        const QString path = findProgramFile(QLatin1String(name));
        if (QFileInfo(path).isFile()) {
            Dialogs::current().openDocument(path,
                                            QStringLiteral("无法打开使用帮助：系统中没有能显示网页的程序。\n"
                                                           "请安装网页浏览器（例如 firefox-esr），并把它设为"
                                                           "默认浏览器。"));
            return;
        }
    }
    showWarning(
        QStringLiteral("找不到使用帮助文件 help.html。\n请重新安装 Tabvora（sudo apt install --reinstall "
                       "tabvora）。"));
}

void TForm1::BitBtn13Click() {
    TAboutBox about(this);
    Dialogs::current().execModal(about);
}
