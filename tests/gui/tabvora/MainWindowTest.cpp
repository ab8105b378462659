/*
 * Tests the main window, TForm1, through MainWindowFixture. Each test first lays down a library, a
 * config or files in the fixture's folder, then builds the window with openWindow. It then checks
 * widgets, status bar panels, the calls recorded by the fixture's dialogs double and the exit code
 * left in endedWith. Answers a dialog will need (inputs, files) must be queued on dialogs before
 * the key or click that asks for them. Calling form.reset() destroys the current window so that
 * another can be opened on the same library.
 */
#include "ClockText.h"
#include "Database.h"
#include "EnvironmentScope.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "ProgramFolder.h"
#include "ProgressDialog.h"
#include "SplashScreen.h"
#include "TStatusBar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Adds nothing to the fixture, so plain tests get its folder, dialogs, endedWith and openWindow as
// they are.
class MainWindowTest : public MainWindowFixture {};

// A default locale for the length of a test.
class DefaultLocale {
public:
    // previous_ is default-constructed before this body runs, so it holds the default locale that
    // was in force before the new one is set.
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // Puts the earlier default back, so a locale chosen in one loop pass or test does not leak
    // into the next.
    ~DefaultLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

TEST_F(MainWindowTest, StartShowsFolderAndPictureCounts) {
    {
        // The block ends the connection's lifetime before openWindow opens the same library file.
        db::Connection library = openLibrary(folder.libraryPath());
        folder.writeFile(QStringLiteral("p.jpg"), "jpeg");
        libraryrows::insertFolderRow(library, 0, {1, QStringLiteral("open"), {}});
        libraryrows::insertFolderRow(library, 1, {2, QStringLiteral("locked"), {}});
        // Even with the second folder row changed this way, both folder rows are counted, and
        // panel 2 shows 2.
        library.exec("UPDATE PData SET Folder = 2 WHERE ID = 2");
        // ids 3, 4 and 5 give three picture rows, all on the same file, so panel 4 shows 3.
        for (int id = 3; id <= 5; ++id)
            libraryrows::insertPictureRow(library, 1, {id, QStringLiteral("p"), {}},
                                          folder.file(QStringLiteral("p.jpg")));
    }
    TForm1 &window = openWindow();

    EXPECT_TRUE(dialogs->calls.empty());
    // Panels 1, 3 and 5 hold captions and panels 2 and 4 the counts. Panel 0 takes hints, panel 6
    // the clock and panel 7 the catalogue size, as later tests show.
    EXPECT_EQ(window.StatusBar1->panelText(1), QStringLiteral("目录数:"));
    EXPECT_EQ(window.StatusBar1->panelText(2), QStringLiteral("2"));
    EXPECT_EQ(window.StatusBar1->panelText(3), QStringLiteral("图片数:"));
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("3"));
    EXPECT_EQ(window.StatusBar1->panelText(5), QStringLiteral("系统时间:"));
    EXPECT_EQ(window.Label3->text(), QStringLiteral("注\n释"));
    EXPECT_EQ(window.Edit5->text(), QStringLiteral("Edit5"));
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_TRUE(window.Timer2->isActive());
    EXPECT_NE(window.library(), nullptr);
}

// One program at a time on a library: a second start says so and ends without touching it, and the
// first goes on; once the first has ended, the library opens again.
TEST_F(MainWindowTest, ASecondProgramOnTheSameLibrarySaysSoAndEnds) {
    // The first window holds the library for the rest of the test.
    TForm1 &first = openWindow();
    ASSERT_NE(first.library(), nullptr);
    {
        // Built directly rather than through openWindow, inside a block so that its destructor
        // runs before the first window is used again.
        TForm1 second;
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages()[0].startsWith(QStringLiteral("曲谱库正被另一个程序使用")));
        EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
        // 0 in endedWith means the second window asked to end with code 0; -1 is the untouched
        // value set below.
        EXPECT_EQ(endedWith, 0);
        EXPECT_EQ(second.library(), nullptr);
    }
    // The first window must still work on its library after the second has come and gone.
    EXPECT_NO_THROW(first.RefreshNodeCounts());
    // Destroying the first window releases the library; endedWith and the recorded calls are reset
    // so that the reopened window is judged on its own.
    form.reset();
    endedWith = -1;
    dialogs->calls.clear();
    TForm1 &again = openWindow();
    EXPECT_NE(again.library(), nullptr);
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(MainWindowTest, EmptyLibraryCountsZero) {
    TForm1 &window = openWindow();
    EXPECT_EQ(window.StatusBar1->panelText(2), QStringLiteral("0"));
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("0"));
}

TEST_F(MainWindowTest, AnInstalledCopyStartsWithItsOwnLibraryInTheUsersFolder) {
    // No TABVORA_HOME, and an executable folder without a library: the copy counts as installed.
    QTemporaryDir dataHome;
    // An empty TABVORA_HOME and XDG_DATA_HOME pointed at a temporary folder make the program
    // folder resolve to dataHome/tabvora/, as the two asserts confirm before any window opens.
    const EnvironmentScope home("TABVORA_HOME", QByteArray());
    const EnvironmentScope xdg("XDG_DATA_HOME", dataHome.path().toUtf8());
    ASSERT_FALSE(programFolders().portable);
    const QString userFolder = dataHome.filePath(QStringLiteral("tabvora/"));
    ASSERT_EQ(programFolder(), userFolder);

    TForm1 &window = openWindow();
    // On failure, every recorded message is printed, one per line.
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(window.library(), nullptr);
    EXPECT_EQ(window.StatusBar1->panelText(2), QStringLiteral("0"));
    // Both the library and the catalogue file must have been created in the user's folder.
    EXPECT_TRUE(QFileInfo::exists(userFolder + QLatin1String(libraryFileName)));
    EXPECT_TRUE(QFileInfo::exists(userFolder + QLatin1String(catalogueFileName)));
    // Destroys the window while the environment scopes and the temporary folder still exist.
    // Without it, the fixture's window would outlive them and be torn down after its folder is
    // gone.
    form.reset();
}

// A library that cannot be opened: one error box with the engine's message, a window without the
// library and nothing written in its place.
struct BadLibrary {
    // Used as the test name and printed by PrintTo.
    const char *name;
    QByteArray contents; // empty: no file
    // Must appear as a substring of the single error message.
    const char *message;
};

// Lets googletest print a parameter by its name instead of its raw bytes.
void PrintTo(const BadLibrary &library, std::ostream *out) {
    *out << library.name;
}

class BadLibraryTest : public MainWindowFixture, public ::testing::WithParamInterface<BadLibrary> {};

TEST_P(BadLibraryTest, WindowOpensWithoutTheLibrary) {
    // Every case starts without a library file; the Missing case keeps it that way.
    QFile::remove(folder.libraryPath());
    if (!GetParam().contents.isEmpty()) {
        folder.writeFile(folder.libraryPath(), GetParam().contents);
    } else if (QByteArray(GetParam().name) == "WrongKey") {
        // The library is made with one password, which is then unset, so the window tries to open
        // it without that key.
        qputenv("TABVORA_LIBRARY_PASSWORD", "not the key it was made with");
        createLibraryFile(folder.libraryPath());
        qunsetenv("TABVORA_LIBRARY_PASSWORD");
    }
    // Empty when no file exists, which is why the existence check below compares against
    // !before.isEmpty().
    const QByteArray before = folder.readFile(folder.libraryPath());

    TForm1 &window = openWindow();

    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_THAT(dialogs->messages().first().toStdString(), HasSubstr(GetParam().message));
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(window.library(), nullptr);
    // The count panel stays an empty string, not "0" as for an empty library.
    EXPECT_EQ(window.StatusBar1->panelText(2), QString());
    // Timer2 is started only when a library opened, as the first test shows.
    EXPECT_FALSE(window.Timer2->isActive());
    // Missing must create no file; TextFile and WrongKey must leave their file in place.
    EXPECT_EQ(QFileInfo::exists(folder.libraryPath()), !before.isEmpty());
    // For Missing, readFile of the absent file is compared with the empty before.
    EXPECT_EQ(folder.readFile(folder.libraryPath()), before);
    // Opening must not leave a write-ahead log beside the library.
    EXPECT_FALSE(QFileInfo::exists(folder.libraryPath() + QStringLiteral("-wal")));
}

// The name generator turns each case into a test named Missing, TextFile or WrongKey.
INSTANTIATE_TEST_SUITE_P(Libraries, BadLibraryTest,
                         ::testing::Values(BadLibrary{"Missing", {}, "unable to open database file"},
                                           BadLibrary{"TextFile", "not a library at all\n",
                                                      "file is encrypted or is not a database"},
                                           // Encrypted with a key that is not at hand, as a library whose key
                                           // file is missing: said so, by the key file's name.
                                           BadLibrary{"WrongKey", {}, "PicData.key"}),
                         [](const auto &info) { return std::string(info.param.name); });

// One expected menu action: its objectName, text, statusTip and whether QAction::isVisible is
// true.
struct MenuItem {
    const char *name;
    const char *caption;
    const char *hint;
    bool shown;
};

TEST_F(MainWindowTest, MenuItemsCarryTheirCaptionsHintsAndVisibility) {
    TForm1 &window = openWindow();
    const MenuItem items[] = {
        {"AddPicMenu", "添加曲谱(&A)", "添加曲谱到数据库中", true},
        {"OpenScoreFileMenu", "打开吉他谱文件…", "在本程序中查看和播放吉他谱文件，不存入收藏夹", true},
        {"SaveAsMenu", "另存曲谱(&O)", "另存曲谱", true},
        {"InFolderMenu", "导入曲谱(&I)", "从整个目录中导入曲谱", true},
        {"ExitMenu", "退出程序(&X)", "退出软件", true},
        {"PassMenu", "密码设定(&S)...", "密码设定及修改", true},
        {"PrintMenu", "预览打印(&P)...", "预览打印", false},
        {"PFolderMenu", "新建根节点(&G)", "新建根节点", true},
        {"SFolderMenu", "新建子节点(&Z)", "新建子节点", true},
        {"DelMenu", "删除该曲谱(&D)", "删除当前选择的目录或曲谱", true},
        {"SetPassMenu", "加密该目录(&M)", "给当前节点设置密码", true},
        {"RenameMenu", "重命名节点(&R)", "重命名当前目录或图片", true},
        {"NoteMenu", "修改注释(&N)", "给当前目录或图片添加/修改注释", false},
        {"ModifyPicMenu", "更改图片...", "更改当前图片", false},
        {"AddBookMarkMenu", "添加到书签", "将当前图片添加到书签", false},
        {"CutMenu", "剪贴", "把当前图片剪到剪贴板", false},
        {"CopyMenu", "复制", "复制当前图片到剪贴板", false},
        {"PasteMenu", "粘贴", "从剪贴板粘贴", false},
        {"VFmenu", "目录(&M)", "显示目录栏", true},
        {"BMarkMenu", "书签(&B)", "显示书签栏", true},
        {"SearchMenu", "查找(&S)", "显示查找栏", true},
        {"ShowNoteMenu", "注释(&Z)", "显示/隐藏注释栏", true},
        {"EnlargeItem", "放大(&I)", "放大曲谱", true},
        {"ShrinkItem", "缩小(&O)", "缩小曲谱", true},
        {"NaturalSizeItem", "原始大小(&N)", "曲谱原始大小", true},
        {"FullScreenItem", "全屏(&F)", "全屏显示曲谱", true},
        {"CompressDataMenu", "压缩曲谱库(&R)", "压缩和修复数据库", true},
        {"RunMenu", "制作吉他谱(&J)", "曲谱制作", true},
        {"N38", "GTP谱制作(&H)", "", false},
        {"N40", "吉他工具箱(&T)", "吉他工具箱", true},
        {"ZoomOutMenu", "和弦查询", "和弦查询", false},
        {"OldSizeMenu", "原始大小", "图片原始大小", false},
        {"ZoomInMenu", "缩小", "图片缩小", false},
        {"N58", "视音频录制(&L)", "", true},
        {"N51", "旧版风格", "", true},
        {"N52", "新版风格", "", true},
        {"N53", "纯朴淡雅", "", true},
        {"N54", "蓝调炫丽", "", true},
        {"AboutMenu", "关于软件(&A)", "关于本系统", true},
        {"N37", "检查更新(&U)", "", true},
        {"HelpMenu", "官方主页(&G)", "帮助内容", true},
        {"N41", "使用帮助(&H)", "", true},
    };
    // Each action is looked up by objectName; the ASSERT ends the test at the first name not
    // found, naming it.
    for (const MenuItem &item : items) {
        const auto *action = window.findChild<QAction *>(QLatin1String(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(item.hint)) << item.name;
        EXPECT_EQ(action->isVisible(), item.shown) << item.name;
    }
    // The folder pane starts shown, so its menu mark starts checked.
    EXPECT_TRUE(window.VFmenu->isChecked());
    // The note pane starts collapsed, and the mark says so.
    EXPECT_FALSE(window.ShowNoteMenu->isChecked());
    // N16's whole submenu is hidden through its menu action.
    EXPECT_FALSE(window.N16->menuAction()->isVisible());
}

TEST_F(MainWindowTest, OnlyTheSevenSeparatorsAreShown) {
    TForm1 &window = openWindow();
    QStringList before;
    // The order of the menus here fixes the order of the expected list.
    for (QMenu *menu : {window.F1, window.E2, window.E1, window.T1, window.H1}) {
        const QList<QAction *> actions = menu->actions();
        // Starting at 1 keeps actions[i - 1] in range; a visible separator in first position is
        // therefore not recorded.
        for (qsizetype i = 1; i < actions.size(); ++i)
            if (actions[i]->isSeparator() && actions[i]->isVisible())
                before << actions[i - 1]->objectName();
    }
    EXPECT_EQ(before, (QStringList{QStringLiteral("AddPicMenu"), QStringLiteral("RestoreLibraryMenu"),
                                   QStringLiteral("SFolderMenu"), QStringLiteral("ShowNoteMenu"),
                                   QStringLiteral("FullScreenItem"), QStringLiteral("UpdateCatalogueMenu"),
                                   QStringLiteral("AboutMenu")}));
}

TEST_F(MainWindowTest, ToolbarButtonsInOrder) {
    TForm1 &window = openWindow();
    // Shown and with events processed, so the layout has given the buttons their real x positions.
    window.show();
    QCoreApplication::processEvents();
    const std::pair<QToolButton *, const char *> buttons[] = {
        {window.BitBtn4, "查找"},  {window.BitBtn5, "目录"},    {window.BitBtn6, "书签"},
        {window.BitBtn7, "音乐"},  {window.BitBtn8, "录像"},    {window.BitBtn9, "收藏夹"},
        {window.BitBtn15, "和弦"}, {window.BitBtn16, "架子鼓"}, {window.BitBtn11, "编曲谱"},
        {window.BitBtn12, "升级"}, {window.BitBtn13, "关于"},   {window.BitBtn10, "吉他箱"}};
    // -1 lets the first button pass at x 0.
    int previousX = -1;
    for (const auto &[button, caption] : buttons) {
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        // All twelve buttons, the hidden one included, must have this size.
        EXPECT_EQ(button->size(), QSize(60, 53));
        // BitBtn10 is hidden, so its position is skipped and the order check goes on from the
        // button before it.
        if (button != window.BitBtn10) {
            EXPECT_GT(button->x(), previousX) << caption;
            previousX = button->x();
        }
    }
    EXPECT_TRUE(window.BitBtn10->isHidden());
    EXPECT_FALSE(window.Button2->isEnabled());
    EXPECT_EQ(window.Edit3->text(), QStringLiteral("请输入曲谱名搜索"));
    EXPECT_TRUE(window.TrackBar1->isHidden());
    EXPECT_TRUE(window.Edit4->isHidden());
    EXPECT_TRUE(window.Edit5->isHidden());
}

TEST_F(MainWindowTest, LeftPanelShowsThreeTabsAndHidesTwo) {
    TForm1 &window = openWindow();
    const QTabWidget *pages = window.PageControl2;
    const QStringList titles{QStringLiteral("目录"), QStringLiteral("书签"), QStringLiteral("查找"),
                             QStringLiteral("搜谱"), QStringLiteral("音乐")};
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(pages->tabText(i), titles[i]);
        // Tabs 0 to 2 are visible and tabs 3 and 4 are hidden.
        EXPECT_EQ(pages->isTabVisible(i), i < 3) << i;
    }
    EXPECT_EQ(pages->currentWidget(), window.TreeTab);
}

TEST_F(MainWindowTest, StatusPanelsKeepTheirStartWidths) {
    TForm1 &window = openWindow();
    window.show();
    // The last says what the online catalogue holds, once it has been counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.StatusBar1->panelText(7).isEmpty(); }));
    EXPECT_EQ(window.StatusBar1->panelText(7), QStringLiteral("曲谱目录: 0 首"));
    // Each panel is at least as wide as laid down; the clock, the captions and the last wider where
    // their text needs it. The first takes what the others leave.
    const int laid[] = {0, 50, 60, 50, 70, 60, 130, 100};
    int others = 0;
    for (int panel = 1; panel < 8; ++panel) {
        const int width = window.StatusBar1->panel(panel)->width();
        EXPECT_GE(width, laid[panel]) << panel;
        // Panels 2 and 4 must equal 50 and 70 exactly, whatever their text.
        if (panel == 2 || panel == 4) { // the counts keep theirs exactly
            EXPECT_EQ(width, laid[panel]) << panel;
        } else if (panel == 7) {
            // Panel 7 is 100 or the width its text needs, whichever is larger.
            EXPECT_EQ(width,
                      std::max(laid[panel], window.StatusBar1->widthFor(7, window.StatusBar1->panelText(7))));
        }
        others += width;
    }
    // The first panel's width is what the seven others leave of the window's width.
    const int first = window.width() - others;
    EXPECT_EQ(window.StatusBar1->panel(0)->width(), first);
    // After the window is widened by 150, the first panel must keep the width measured before.
    window.resize(window.width() + 150, window.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.StatusBar1->panel(0)->width(), first);
}

TEST_F(MainWindowTest, ClockTickWritesTheTime) {
    TForm1 &window = openWindow();
    EXPECT_EQ(window.Timer1->interval(), 1000);
    EXPECT_TRUE(window.Timer1->isActive());
    // Reading the time before and after the tick means that a second boundary between the reads
    // still matches one of the two texts.
    const QString before = clockText(QDateTime::currentDateTime());
    window.Timer1Timer();
    const QString after = clockText(QDateTime::currentDateTime());
    EXPECT_THAT((QStringList{before, after}), ::testing::Contains(window.StatusBar1->panelText(6)));
}

TEST_F(MainWindowTest, ClockFitsItsPanelInEveryLocale) {
    const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German),
                               QLocale(QLocale::Greek),
                               QLocale(QLocale::Korean),
                               QLocale(QLocale::Vietnamese),
                               QLocale(QLocale::Chinese, QLocale::China)};
    for (const QLocale &locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        // Declared inside the loop body, so each pass's locale is restored at the end of that
        // pass, after form.reset() has destroyed its window.
        const DefaultLocale chosen(locale);
        // Each locale gets a window built while it is the default.
        TForm1 &window = openWindow();
        window.show();
        QCoreApplication::processEvents();
        QLabel *clock = window.StatusBar1->panel(6);
        const QString before = clockText(QDateTime::currentDateTime(), locale);
        window.Timer1Timer();
        const QString after = clockText(QDateTime::currentDateTime(), locale);
        EXPECT_THAT((QStringList{before, after}), ::testing::Contains(clock->text()));
        EXPECT_LE(clock->sizeHint().width(), clock->width()) << clock->text().toStdString();
        // Every text the clock will show, with its seconds.
        for (const QString &text : longestClockTexts(locale)) {
            window.StatusBar1->setPanelText(6, text);
            EXPECT_LE(clock->sizeHint().width(), clock->width()) << text.toStdString();
            // The drawn text must also fit inside the label's contents rectangle, inside its
            // margins.
            EXPECT_LE(clock->fontMetrics().horizontalAdvance(text), clock->contentsRect().width());
        }
        // The other panels keep their widths; the first takes what is left.
        int others = 0;
        for (int panel = 1; panel < 8; ++panel)
            others += window.StatusBar1->panel(panel)->width();
        // Checks that the first panel still takes exactly the width left over in this locale.
        EXPECT_EQ(window.StatusBar1->panel(0)->width(), window.width() - others);
        // 130 is the laid width of the clock panel.
        EXPECT_GE(clock->width(), 130);
        // Destroys this locale's window before the next pass opens another.
        form.reset();
    }
}

TEST_F(MainWindowTest, ClockPanelGrowsWhenItsFontDoes) {
    TForm1 &window = openWindow();
    window.show();
    QLabel *clock = window.StatusBar1->panel(6);
    // Any growth of the clock must be taken from the first panel, so their sum stays fixed.
    const int total = window.StatusBar1->panel(0)->width() + clock->width();
    QFont larger = clock->font();
    larger.setPixelSize(26);
    clock->setFont(larger);
    // A clock tick is what makes the panel refit its font.
    window.Timer1Timer();
    EXPECT_LE(clock->sizeHint().width(), clock->width());
    EXPECT_EQ(window.StatusBar1->panel(0)->width() + clock->width(), total);
}

TEST_F(MainWindowTest, TheStatusCaptionsAreShownWholeAlsoInALargerFont) {
    TForm1 &window = openWindow();
    window.show();
    // A caption counts as whole when its text's advance fits the contents rectangle and its size
    // hint fits the label's width.
    const auto whole = [&](int panel) {
        QLabel *label = window.StatusBar1->panel(panel);
        return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width() &&
               label->sizeHint().width() <= label->width();
    };
    for (int panel : {1, 3, 5})
        EXPECT_TRUE(whole(panel)) << window.StatusBar1->panelText(panel).toStdString();
    // A skin with a larger font: the next clock tick makes room.
    for (int panel : {1, 3, 5}) {
        QFont larger = window.StatusBar1->panel(panel)->font();
        larger.setPixelSize(20);
        window.StatusBar1->panel(panel)->setFont(larger);
    }
    // A single tick must widen all three captions.
    window.Timer1Timer();
    for (int panel : {1, 3, 5})
        EXPECT_TRUE(whole(panel)) << window.StatusBar1->panelText(panel).toStdString();
    // Growing the panels must not change the clock caption's text.
    EXPECT_EQ(window.StatusBar1->panelText(5), QStringLiteral("系统时间:"));
}

TEST_F(MainWindowTest, HintsGoToTheFirstPanel) {
    TForm1 &window = openWindow();
    // A menu passes its items' hints on through the menu bar that opened it.
    window.AddPicMenu->showStatusText(window.MainMenu1);
    EXPECT_EQ(window.StatusBar1->panelText(0), QStringLiteral("添加曲谱到数据库中"));
    QStatusTipEvent memoHint(window.Memo1->statusTip());
    // The tip event is sent to Memo1, and the first panel must show that tip.
    QCoreApplication::sendEvent(window.Memo1, &memoHint);
    EXPECT_EQ(window.StatusBar1->panelText(0), QStringLiteral("当前目录或图片的注解"));
}

TEST_F(MainWindowTest, NotePaneStartsCollapsedAndItsMenuMarkFollows) {
    TForm1 &window = openWindow();
    window.show();
    QCoreApplication::processEvents();
    // Index 1 is the note pane.
    EXPECT_EQ(window.Splitter2->sizes().value(1), 0);

    window.Splitter2->setSizes({200, 250});
    // setSizes does not emit QSplitter::splitterMoved, so the handler is called by hand, as a drag
    // would do.
    window.Splitter2Moved();
    EXPECT_TRUE(window.ShowNoteMenu->isChecked());
    // An opening of 250 is kept at 180 or more.
    EXPECT_GE(window.Splitter2->sizes().value(1), 180);

    // Dragging the note pane shut clears the menu mark.
    window.Splitter2->setSizes({450, 0});
    window.Splitter2Moved();
    EXPECT_FALSE(window.ShowNoteMenu->isChecked());

    window.ShowNoteMenu->trigger();
    EXPECT_TRUE(window.ShowNoteMenu->isChecked());
    // Reopening from the menu gives the pane exactly 180.
    EXPECT_EQ(window.Splitter2->sizes().value(1), 180);
    window.ShowNoteMenu->trigger();
    EXPECT_EQ(window.Splitter2->sizes().value(1), 0);
}

// The common commands answer their keys, shown beside them in the menus; pressed as the user
// presses them, with the window in front.
TEST_F(MainWindowTest, CommonCommandsAnswerTheirKeys) {
    // A Songs folder holding one 40 by 30 picture, Blues, so the zoom keys have something to act
    // on.
    LibraryBuilder library(folder.libraryPath());
    const int songs = library.folder(0, QStringLiteral("Songs"));
    library.picture(songs, QStringLiteral("Blues"), QStringLiteral(".jpg"), encodedPicture({40, 30}, "JPG"));
    // help.html in the folder is what F1 opens.
    folder.writeFile(folder.file(QStringLiteral("help.html")), "<html></html>");
    TForm1 &window = openWindow();
    const struct {
        QAction *item;
        const char *keys;
    } keys[] = {{window.AddPicMenu, "Ctrl+O"},  {window.PFolderMenu, "Ctrl+N"},
                {window.SearchMenu, "Ctrl+F"},  {window.EnlargeItem, "Ctrl+="},
                {window.ShrinkItem, "Ctrl+-"},  {window.NaturalSizeItem, "Ctrl+0"},
                {window.FullScreenItem, "F11"}, {window.N41, "F1"}};
    for (const auto &[item, sequence] : keys) {
        // PortableText gives the same key names on every platform.
        EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText), QLatin1String(sequence))
            << item->objectName().toStdString();
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
    }

    window.show();
    window.activateWindow();
    // Key clicks go to the active window, so the test stops if it never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWindow *keyboard = window.windowHandle();

    // F11 with no score shown says so; Ctrl+O with no folder selected too.
    QTest::keyClick(keyboard, Qt::Key_F11);
    // With no score shown and no folder selected, both keys answer with messages and nothing else.
    QTest::keyClick(keyboard, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs->messages(),
              (QStringList{QStringLiteral("请选择一个有效的曲谱"), QStringLiteral("请先选择一个根目录!")}));
    // Ctrl+N asks for the new root folder's name.
    dialogs->inputs.push_back(std::nullopt);
    QTest::keyClick(keyboard, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("input"));
    EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("新建"));
    // F1 opens the help.
    QTest::keyClick(keyboard, Qt::Key_F1);
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("document"));
    EXPECT_TRUE(dialogs->calls.back().text.endsWith(QStringLiteral("help.html")));

    // The picture's size: Ctrl+= larger, Ctrl+- smaller, Ctrl+0 as it is.
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Blues")));
    ASSERT_TRUE(window.Image1->hasPicture());
    const QSize natural = window.Image1->size();
    QTest::keyClick(keyboard, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(window.Image1->width(), natural.width());
    QTest::keyClick(keyboard, Qt::Key_0, Qt::ControlModifier);
    // Ctrl+0 must return to exactly the size measured before zooming.
    EXPECT_EQ(window.Image1->size(), natural);
    QTest::keyClick(keyboard, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(window.Image1->width(), natural.width());

    // Ctrl+F: the search page, the focus in its box.
    QTest::keyClick(keyboard, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(window.PageControl2->currentWidget(), window.SearchTab);
    // The focus must land in the search box, not only on the page.
    EXPECT_EQ(QApplication::focusWidget(), window.Edit1);
}

// A newcomer's empty library: the picture area says how to begin, its two buttons run the two
// commands, and once a score is added the hint goes and the score is shown.
TEST_F(MainWindowTest, AnEmptyLibraryGuidesTheFirstSteps) {
    TForm1 &window = openWindow();
    window.show();
    ASSERT_TRUE(window.FirstStartHint->isVisible());
    const auto *text = window.FirstStartHint->findChild<QLabel *>(QStringLiteral("FirstStartLabel"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("先新建目录，再添加或拖入曲谱"));

    // The name must be queued before the click that asks for it.
    dialogs->inputs.push_back(QStringLiteral("练习"));
    QTest::mouseClick(window.NewRootButton, Qt::LeftButton);
    ASSERT_NE(catalogueEntry(QStringLiteral("练习")), nullptr);
    EXPECT_EQ(window.TreeView1->currentItem(), catalogueEntry(QStringLiteral("练习")));
    // A folder alone does not hide the hint; only a score does.
    EXPECT_TRUE(window.FirstStartHint->isVisible());

    const QString score = folder.file(QStringLiteral("first score.jpg"));
    folder.writeFile(score, encodedPicture({8, 8}, "JPG"));
    // Queues the file chooser's answer for the add command.
    dialogs->files.push_back({score});
    QTest::mouseClick(window.AddScoreButton, Qt::LeftButton);
    // Waits for the add to finish before its result is checked.
    ASSERT_TRUE(workDone());
    EXPECT_FALSE(window.FirstStartHint->isVisible());
    ASSERT_NE(catalogueEntry(QStringLiteral("first score")), nullptr);
    EXPECT_EQ(window.TreeView1->currentItem(), catalogueEntry(QStringLiteral("first score")));
    EXPECT_TRUE(window.Image1->hasPicture());
}

TEST_F(MainWindowTest, PictureAreaAndLeftPanelKeepTheirMinimumWidths) {
    TForm1 &window = openWindow();
    window.show();
    QCoreApplication::processEvents();
    const int total = window.Splitter1->sizes().value(0) + window.Splitter1->sizes().value(1);
    // First index 1 is squeezed to 50, then index 0 to 5.
    for (const QList<int> &attempt : {QList<int>{total - 50, 50}, QList<int>{5, total - 5}}) {
        window.Splitter1->setSizes(attempt);
        // Called by hand because setSizes emits no splitterMoved.
        window.Splitter1Moved();
        // Whatever was asked, index 1 must keep 200 and index 0 must keep 20.
        EXPECT_GE(window.Splitter1->sizes().value(1), 200);
        EXPECT_GE(window.Splitter1->sizes().value(0), 20);
    }
}

TEST_F(MainWindowTest, ExitEndsAtOnceAndClosesTheLibrary) {
    TForm1 &window = openWindow();
    // Exit ends with code 0, closes the library and turns off drops, without asking anything.
    window.ExitMenu->trigger();
    EXPECT_EQ(endedWith, 0);
    EXPECT_EQ(window.library(), nullptr);
    EXPECT_FALSE(window.acceptDrops());
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(MainWindowTest, CloseBoxEndsAtOnce) {
    TForm1 &window = openWindow();
    window.show();
    // The close box ends the program the same way, with code 0.
    window.close();
    EXPECT_EQ(endedWith, 0);
    EXPECT_EQ(window.library(), nullptr);
}

class SkinTest : public MainWindowFixture {
protected:
    // previousDirectory is set before the body changes the working directory, so the destructor
    // can go back to it.
    SkinTest() : previousDirectory(QDir::currentPath()) {
        // The config's skin path is relative, so the working directory is the fixture's folder.
        QDir::setCurrent(folder.path());
        // Cleared here and in the destructor so that a style sheet set by one test does not carry
        // into another.
        qApp->setStyleSheet(QString());
    }
    ~SkinTest() override {
        QDir::setCurrent(previousDirectory);
        qApp->setStyleSheet(QString());
    }
    QString previousDirectory;
};

TEST_F(SkinTest, SkinNamedInConfigIsApplied) {
    const QByteArray sheet = "QWidget { color: #123456; }";
    folder.writeFile(QStringLiteral("Skin/test.skn"), sheet);
    // An ini file with CRLF line ends and a backslash path relative to the working directory.
    folder.writeFile(QStringLiteral("config.ini"), "[skin]\r\npath=.\\Skin\\test.skn\r\n");
    TForm1 &window = openWindow();
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(sheet));
    // Besides the style sheet being applied, the skin must report itself as active.
    EXPECT_TRUE(window.SkinData1.active());
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(SkinTest, MissingSkinKeepsTheBuiltInLookSilently) {
    // No config, a skin section without a path, and a path to a file that does not exist.
    const QByteArray configs[] = {QByteArray(), "[skin]\r\n", "[skin]\r\npath=.\\Skin\\nothere.skn\r\n"};
    for (const QByteArray &config : configs) {
        // Removed every pass, so the empty case really runs without a config file.
        QFile::remove(folder.file(QStringLiteral("config.ini")));
        if (!config.isEmpty())
            folder.writeFile(QStringLiteral("config.ini"), config);
        openWindow();
        // Every case keeps the built-in look, with no style sheet and no dialog.
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << config.constData();
        EXPECT_TRUE(dialogs->calls.empty()) << config.constData();
    }
}

} // namespace

namespace {

TEST_F(MainWindowTest, OwnWidgetsAreVisibleToScreenReaders) {
    TForm1 &window = openWindow();
    // A progress form is built only so that its Animate1 widget can be checked.
    TAviForm progress;
    const std::pair<QWidget *, QAccessible::Role> widgets[] = {{window.Image1, QAccessible::Graphic},
                                                               {window.StatusBar1, QAccessible::StatusBar},
                                                               {progress.Animate1, QAccessible::Animation}};
    // Each widget must report the role given beside it.
    for (const auto &[widget, role] : widgets) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
        EXPECT_EQ(accessible->role(), role) << widget->objectName().toStdString();
    }
    // The picture's accessible name is its own text, not the widget's objectName.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Image1)->text(QAccessible::Name),
              QStringLiteral("曲谱"));
}

TEST_F(MainWindowTest, WindowsReadAsWindowsToScreenReaders) {
    TForm1 &window = openWindow();
    TsplashForm splash;
    // Both the main window and the splash form must read as windows whose accessible name is their
    // title.
    for (QWidget *shown : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&splash)}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(accessible, nullptr) << shown->objectName().toStdString();
        EXPECT_EQ(accessible->role(), QAccessible::Window) << shown->objectName().toStdString();
        EXPECT_EQ(accessible->text(QAccessible::Name), shown->windowTitle());
    }
}

} // namespace
