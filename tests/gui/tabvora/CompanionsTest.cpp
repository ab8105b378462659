// Skins, companion programs, the user guide and the about box, through the main window's commands.
// Companion programs are stand-in scripts that record how they were started.
#include "AboutBox.h"
#include "MainWindowFixture.h"
#include "SkinChecks.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

class CompanionsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        previousPath_ = qgetenv("PATH");
        workingDirectory_ = QDir::currentPath();
        // The style sheet is emptied before the test too, so a skin left in force by an earlier
        // test cannot pass for one this test applied.
        qApp->setStyleSheet({});
    }
    void TearDown() override {
        qputenv("PATH", previousPath_);
        QDir::setCurrent(workingDirectory_);
        qApp->setStyleSheet({});
    }

    // A stand-in program that writes its arguments into "<marker>" in the program folder. The record
    // is written aside and renamed, so a test never sees it half written; PATH may hold only stand-ins.
    void writeStandIn(const QString &path, const QString &marker) {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray record = folder.file(marker).toUtf8();
        script.write("#!/bin/sh\necho \"started $*\" > \"" + record + ".part\" && /bin/mv \"" + record +
                     ".part\" \"" + record + "\"\n");
        script.close();
        // Owner execute permission is what lets the launcher run the script; without it the start
        // fails just as if the program were missing.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A folder of stand-in programs, put on PATH instead of the system's.
    QString standInPathFolder() {
        const QString bin = folder.file(QStringLiteral("standins"));
        QDir().mkpath(bin);
        qputenv("PATH", QFile::encodeName(bin));
        return bin;
    }
    bool started(const QString &marker) {
        // The stand-in runs as its own process; its marker appears when it has run.
        return QTest::qWaitFor([&] { return QFile::exists(folder.file(marker)); }, 10000);
    }
    void layOutSkins() {
        // Each of the four skins is a valid one-rule sheet that ends with a comment naming it.
        // Every file's text therefore differs, and comparing the whole live style sheet against a
        // file shows exactly which skin was applied.
        for (const char *name : {"gtpskin", "mxskin", "plexm", "dnskin"})
            folder.writeFile(QStringLiteral("Skin/%1.skn").arg(QLatin1String(name)),
                             QByteArray("QWidget { border: 1px solid #123; } /* ") + name + " */");
    }

    QByteArray previousPath_;
    QString workingDirectory_;
};

// One skin menu item as a pointer to a TForm1 member, the text expected after "path=" in
// config.ini (a Windows-style path relative to the program) and where that skin's file lies in the
// test folder.
struct SkinCase {
    QAction *TForm1::*item;
    const char *stored;
    const char *file;
};

TEST_F(CompanionsTest, EachSkinIsStoredAsWindowsTextThenAppliedFromTheStoredValue) {
    const SkinCase cases[] = {
        {&TForm1::N51, ".\\Skin\\gtpskin.skn", "Skin/gtpskin.skn"},
        {&TForm1::N52, ".\\Skin\\mxskin.skn", "Skin/mxskin.skn"},
        {&TForm1::N53, ".\\Skin\\plexm.skn", "Skin/plexm.skn"},
        {&TForm1::N54, ".\\Skin\\dnskin.skn", "Skin/dnskin.skn"},
    };
    layOutSkins();
    QDir::setCurrent(folder.path());
    TForm1 &window = openWindow();
    // Each item is triggered in turn; config.ini must then hold its stored path, and the live
    // style sheet must equal that skin file's bytes exactly.
    for (const SkinCase &skin : cases) {
        (window.*skin.item)->trigger();
        EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains(QByteArray("path=") + skin.stored))
            << skin.stored;
        EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(folder.readFile(QLatin1String(skin.file))));
    }
    // Four skin switches must raise no dialog at all.
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(CompanionsTest, SkinsAreFoundInTheProgramFolderWhereverTheWorkingDirectoryIs) {
    layOutSkins();
    // Importing favourites, or a start from the desktop's menu, leaves the working directory elsewhere.
    QDir::setCurrent(QDir::tempPath());
    TForm1 &window = openWindow();
    window.N54->trigger();
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(folder.readFile(QStringLiteral("Skin/dnskin.skn"))));
}

TEST_F(CompanionsTest, AMissingSkinIsStoredButLeavesTheLookInForce) {
    layOutSkins();
    TForm1 &window = openWindow();
    window.N51->trigger();
    const QString gtpLook = qApp->styleSheet();

    // The dark skin's file is deleted before it is chosen. The choice must still be written to
    // config.ini, but the style sheet loaded from gtpskin stays in force.
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("Skin/dnskin.skn"))));
    window.N54->trigger();
    EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains("path=.\\Skin\\dnskin.skn"));
    EXPECT_EQ(qApp->styleSheet(), gtpLook);
}

TEST_F(CompanionsTest, AConfigFileThatCannotBeWrittenIsReportedAndTheSkinStays) {
    layOutSkins();
    QDir::setCurrent(folder.path());
    TForm1 &window = openWindow();
    window.N51->trigger();
    const QString gtpLook = qApp->styleSheet();
    // A folder in the file's place refuses the write, even to root.
    QFile::remove(folder.file(QStringLiteral("config.ini")));
    // A directory created at config.ini's path makes opening the file for writing fail.
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("config.ini"))));

    window.N52->trigger();
    // Exactly one message, naming config.ini's full path, and the skin in force before the failed
    // switch stays.
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral("写 %1 失败").arg(folder.file(QStringLiteral("config.ini")))});
    EXPECT_EQ(qApp->styleSheet(), gtpLook);
}

TEST_F(CompanionsTest, TheRecorderStartsFromTheProgramFolderWithoutArguments) {
    writeStandIn(folder.file(QStringLiteral("vireco")), QStringLiteral("vireco.started"));
    TForm1 &window = openWindow();
    QTest::mouseClick(window.BitBtn8, Qt::LeftButton);
    ASSERT_TRUE(started(QStringLiteral("vireco.started")));
    EXPECT_EQ(folder.readFile(QStringLiteral("vireco.started")), "started \n");
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(CompanionsTest, TheScoreEditorIsFoundInTheProgramFolderBeforePath) {
    const QString bin = standInPathFolder();
    writeStandIn(bin + QStringLiteral("/kolvex"), QStringLiteral("path-kolvex.started"));
    TForm1 &window = openWindow();

    window.RunMenu->trigger();
    ASSERT_TRUE(started(QStringLiteral("path-kolvex.started")));

    // At first only the PATH copy exists, so the menu command starts that one. A copy is then put
    // into the program folder, and the button must start that copy, which shows the program folder
    // is searched before PATH.
    writeStandIn(folder.file(QStringLiteral("kolvex")), QStringLiteral("folder-kolvex.started"));
    QTest::mouseClick(window.BitBtn11, Qt::LeftButton);
    EXPECT_TRUE(started(QStringLiteral("folder-kolvex.started")));
}

TEST_F(CompanionsTest, TheTablatureEditorIsStartedFromPath) {
    const QString bin = standInPathFolder();
    writeStandIn(bin + QStringLiteral("/tuxguitar"), QStringLiteral("tuxguitar.started"));
    TForm1 &window = openWindow();
    window.ToolButton22Click();
    EXPECT_TRUE(started(QStringLiteral("tuxguitar.started")));
}

TEST_F(CompanionsTest, MissingCompanionProgramsAreNamedWithWhatToInstall) {
    standInPathFolder();
    TForm1 &window = openWindow();
    QTest::mouseClick(window.BitBtn8, Qt::LeftButton);
    QTest::mouseClick(window.BitBtn11, Qt::LeftButton);
    window.RunMenu->trigger();
    window.ToolButton22Click();
    QFile::remove(folder.file(QStringLiteral("help.html")));
    window.N41->trigger();

    const QStringList told = dialogs->messages();
    ASSERT_EQ(told.size(), 5);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("无法启动录像程序 vireco"))) << told[0].toStdString();
    // Both score-editor messages, from the button and from the menu, name the program, say what
    // cannot be done and point to PATH.
    for (int i : {1, 2}) {
        EXPECT_TRUE(told[i].startsWith(QStringLiteral("找不到曲谱编辑程序 kolvex，无法编曲谱。")));
        EXPECT_TRUE(told[i].contains(QStringLiteral("系统路径（PATH）")));
    }
    EXPECT_TRUE(told[3].contains(QStringLiteral("sudo apt install tuxguitar")));
    EXPECT_TRUE(told[4].startsWith(QStringLiteral("找不到使用帮助文件 help.html。")));
    // Every recorded call, not only the messages checked above, must have used the warning icon.
    for (const ScriptedDialogs::Call &call : dialogs->calls)
        EXPECT_EQ(call.icon, Dialogs::Icon::Warning);
}

TEST_F(CompanionsTest, PagesAndTheGuideWithoutABrowserSayWhatToInstall) {
    qputenv("TABVORA_SERVER", "http://127.0.0.1:9");
    // nothingOpens makes the scripted dialogs report that neither the document nor the browser
    // opened, so both commands reach their failure messages.
    dialogs->nothingOpens = true;
    TForm1 &window = openWindow();
    folder.writeFile(QStringLiteral("help.html"), "<html></html>");
    window.N41->trigger();
    window.HelpMenuClick();
    qunsetenv("TABVORA_SERVER");

    // Four calls in order: the guide's document attempt, its failure text naming a browser
    // package, the home page's browser attempt, and the shared no-browser text.
    ASSERT_EQ(dialogs->calls.size(), 4u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("document"));
    EXPECT_TRUE(dialogs->calls[1].text.startsWith(QStringLiteral("无法打开使用帮助")));
    EXPECT_TRUE(dialogs->calls[1].text.contains(QStringLiteral("firefox-esr")));
    EXPECT_EQ(dialogs->calls[2].kind, QStringLiteral("browser"));
    EXPECT_EQ(dialogs->calls[3].text, noBrowserText());
}

TEST_F(CompanionsTest, TheUserGuideIsTheCompiledHelpWhenThereIsOneElseOurPage) {
    TForm1 &window = openWindow();
    folder.writeFile(QStringLiteral("help.html"), "<html></html>");
    window.N41->trigger();
    // Once help.chm exists, the same command opens it instead of help.html.
    folder.writeFile(QStringLiteral("help.chm"), "ITSF");
    window.N41->trigger();

    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("document"));
    EXPECT_EQ(dialogs->calls[0].text, folder.file(QStringLiteral("help.html")));
    EXPECT_EQ(dialogs->calls[1].text, folder.file(QStringLiteral("help.chm")));
}

// A menu's or item's caption as the guide writes it: without its accelerator and trailing dots.
QString readable(QString caption) {
    // The accelerator in the "(&X)" form and a trailing "..." go first, then any other '&', then
    // surrounding spaces. "导入(&I)..." becomes "导入", and "&Edit" becomes "Edit".
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)|\\.\\.\\.$")));
    caption.remove(QLatin1Char('&'));
    return caption.trimmed();
}

// Returns the first visible, non-separator action whose readable caption matches, or null. Hidden
// items do not count, so the guide cannot name something the user never sees.
QAction *shownItem(const QList<QAction *> &actions, const QString &caption) {
    for (QAction *action : actions)
        if (action->isVisible() && !action->isSeparator() && readable(action->text()) == caption)
            return action;
    return nullptr;
}

TEST_F(CompanionsTest, EveryMenuTheGuideNamesIsAShownItemOfTheWindow) {
    QFile file(QStringLiteral(HELP_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(file.readAll());
    TForm1 &window = openWindow();

    // "菜单 → 项" paths: a menu of the menu bar, and a shown item (or submenu) of it.
    const QRegularExpression path(QStringLiteral("“([^“”→]+?)\\s*→\\s*([^“”→]+?)”"));
    int paths = 0;
    for (const QRegularExpressionMatch &match : path.globalMatch(guide)) {
        ++paths;
        const QString shown = match.captured(0);
        QAction *menu = shownItem(window.MainMenu1->actions(), match.captured(1));
        // ASSERT stops at the first guide path whose menu is missing or has no submenu, since the
        // item lookup below would use it.
        ASSERT_TRUE(menu && menu->menu()) << shown.toStdString();
        EXPECT_NE(shownItem(menu->menu()->actions(), match.captured(2)), nullptr) << shown.toStdString();
    }
    // The minimum of ten guards against the pattern quietly matching nothing, which would let the
    // loop pass.
    EXPECT_GE(paths, 10);

    // The items the guide finds in a right-click menu: every quoted name up to the end of the clause.
    const std::pair<const char *, QMenu *> popups[] = {{"目录树的右键菜单中", window.TreePopupMenu},
                                                       {"目录树右键菜单中", window.TreePopupMenu},
                                                       {"书签栏的右键菜单", window.BMarkPopupMenj}};
    int items = 0;
    // For each occurrence of an anchor phrase, the clause runs from it to the next full-width full
    // stop, semicolon, closing parenthesis or comma. Every curly-quoted name in that clause must
    // be a shown item of that popup. Both phrasings of the tree's menu map to the same popup.
    for (const auto &[anchor, menu] : popups) {
        for (qsizetype at = guide.indexOf(QString::fromUtf8(anchor)); at >= 0;
             at = guide.indexOf(QString::fromUtf8(anchor), at + 1)) {
            const qsizetype end = guide.indexOf(QRegularExpression(QStringLiteral("[。；），]")), at);
            const QString clause = guide.mid(at, end - at);
            for (const QRegularExpressionMatch &quoted :
                 QRegularExpression(QStringLiteral("“([^”]+)”")).globalMatch(clause)) {
                ++items;
                EXPECT_NE(shownItem(menu->actions(), quoted.captured(1)), nullptr) << clause.toStdString();
            }
        }
    }
    // At least three items, so a guide rewording that matches no anchor fails instead of passing
    // empty.
    EXPECT_GE(items, 3);
}

TEST_F(CompanionsTest, EverySkinKeepsCaptionsWholeAndTextReadable) {
    // The empty sheet stands for the default look and is checked before the four skins read from
    // disk, which makes five sheets.
    QStringList sheets{QString()};
    for (const QString &file : skinchecks::skinFiles())
        sheets << skinchecks::readSkin(file);
    ASSERT_EQ(sheets.size(), 5);
    TForm1 &window = openWindow();
    window.show();
    for (const QString &sheet : sheets) {
        SCOPED_TRACE(sheet.section(QLatin1Char('\n'), 0, 0).toStdString());
        qApp->setStyleSheet(sheet);
        QCoreApplication::processEvents();
        EXPECT_TRUE(skinchecks::clippedCaptions(&window).isEmpty())
            << skinchecks::listed(skinchecks::clippedCaptions(&window));
        // Colour-contrast and disabled-look checks apply only to the skins, not to the default
        // look.
        if (!sheet.isEmpty()) {
            EXPECT_TRUE(skinchecks::unreadablePairs(sheet).isEmpty())
                << skinchecks::listed(skinchecks::unreadablePairs(sheet));
            EXPECT_TRUE(skinchecks::disabledLooksDiffer(sheet));
        }
        // The about box's link is coloured by the box; on a dark skin it must still be read.
        TAboutBox about(&window);
        about.show();
        QCoreApplication::processEvents();
        // Its link shows the server's address whole, however long the address configured.
        const QStringList aboutClipped = skinchecks::clippedCaptions(&about, {});
        EXPECT_TRUE(aboutClipped.isEmpty()) << skinchecks::listed(aboutClipped);
        // The link's text colour against the box's window colour must reach a contrast ratio of at
        // least 4.5.
        EXPECT_GE(skinchecks::contrast(about.Label3->palette().color(about.Label3->foregroundRole()),
                                       about.palette().color(QPalette::Window)),
                  4.5);
    }
}

TEST_F(CompanionsTest, TheAboutBoxShowsTheProgramAndOpensTheHomePage) {
    qputenv("TABVORA_SERVER", "http://127.0.0.1:9");
    TForm1 &window = openWindow();
    // The scripted modal handler runs in place of the dialog's own loop. It checks the box's fixed
    // contents, clicks the link (which adds the browser call) and then OK, and returns the
    // accepted result.
    dialogs->modals.push_back([](QDialog &box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral(" 关于"));
        EXPECT_EQ(box.size(), QSize(298, 270));
        auto &about = dynamic_cast<TAboutBox &>(box);
        EXPECT_TRUE(about.ThirdParty->text().contains(QStringLiteral("alphaTab 1.8.4（MPL-2.0）")));
        EXPECT_TRUE(about.ThirdParty->text().contains(QStringLiteral("Bravura 字体（SIL OFL 1.1）")));
        EXPECT_TRUE(about.ThirdParty->text().contains(QStringLiteral("SONiVOX 音色库（Apache-2.0）")));
        EXPECT_EQ(about.ProductName->text(), QStringLiteral("TabvoraV4.0"));
        EXPECT_EQ(about.Version->text(), QStringLiteral("版本：Version 4.0"));
        EXPECT_EQ(about.ProgramIcon->pixmap().size(), QSize(65, 65));
        EXPECT_EQ(about.Label3->text(), QStringLiteral("http://127.0.0.1:9/"));
        EXPECT_TRUE(about.OKButton->isDefault());
        box.show();
        QTest::mouseClick(about.Label3, Qt::LeftButton);
        QTest::mouseClick(about.OKButton, Qt::LeftButton);
        EXPECT_EQ(box.result(), QDialog::Accepted);
        return box.result();
    });
    QTest::mouseClick(window.BitBtn13, Qt::LeftButton);
    qunsetenv("TABVORA_SERVER");

    // Exactly two calls: the modal, then the browser opening the configured server address with a
    // trailing slash added.
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("modal"));
    EXPECT_EQ(dialogs->calls[1].kind, QStringLiteral("browser"));
    EXPECT_EQ(dialogs->calls[1].text, QStringLiteral("http://127.0.0.1:9/"));
}

} // namespace
