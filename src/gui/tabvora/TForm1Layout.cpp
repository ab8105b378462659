// Builds the main window's controls: menus, the two bars, the left panel, the picture area and the
// status bar. Handlers are bound in TForm1.cpp.
#include "TForm1.h"

#include "ChordChart.h"
#include "DrumKit.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "OnlineScoresModel.h"
#include "OpenScoreFile.h"
#include "PictureControl.h"
#include "ServerAddress.h"
#include "TStatusBar.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Adds an entry at the end of the menu and gives it an object name. The hint becomes the
// status-bar text, and the tooltip falls back to the caption. An entry made without a hint, such
// as N17 "居中", therefore shows "居中" as its tooltip and has an empty status tip.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption, const QString &hint = {}) {
    auto *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setStatusTip(hint);
    action->setToolTip(hint.isEmpty() ? caption : hint);
    return action;
}

// Works like menuItem, but the entry starts invisible. It keeps its name, its hint and any
// shortcut set on it later, and it takes no room in the menu until something calls
// setVisible(true).
QAction *hiddenItem(QMenu *menu, const char *name, const QString &caption, const QString &hint = {}) {
    QAction *action = menuItem(menu, name, caption, hint);
    action->setVisible(false);
    return action;
}

// Gives a widget one text for two places: the tooltip shown on hover and the message shown in the
// status bar.
void setHint(QWidget *widget, const QString &hint) {
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// A bare named container. It has no layout of its own until the caller builds one on it.
QWidget *panel(QWidget *parent, const char *name) {
    return named(new QWidget(parent), name);
}

// The big tool-bar buttons: a 24-pixel standard icon with the caption below it, in a fixed 60 by
// 53 box, flat until the pointer passes over. The caption also serves as the accessible name. No
// tooltip is set.
QToolButton *largeButton(QWidget *parent, const char *name, const QString &caption,
                         QStyle::StandardPixmap glyph) {
    auto *button = named(new QToolButton(parent), name);
    button->setText(caption);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(60, 53);
    button->setAutoRaise(true);
    button->setAccessibleName(caption);
    return button;
}

// The small icon-only buttons. With no visible text, the hint is their only label, so it serves as
// accessible name, tooltip and status tip.
QToolButton *smallButton(QWidget *parent, const char *name, const QString &hint,
                         QStyle::StandardPixmap glyph) {
    auto *button = named(new QToolButton(parent), name);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setAutoRaise(true);
    button->setAccessibleName(hint);
    setHint(button, hint);
    return button;
}

// A single-column tree with no header, used for the catalogue, the bookmark list and the search
// results.
QTreeWidget *treeList(QWidget *parent, const char *name) {
    auto *tree = named(new QTreeWidget(parent), name);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    return tree;
}

} // namespace

// Dialog filters are written as alternating description and pattern fields separated by '|', with
// the patterns split by ';'. The picture filter has one pair; the score filter below has three:
// all score files, pictures only, and PDF only.
const QString TForm1::OpenPictureDialog1Filter =
    QStringLiteral("图片文件 (*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png;");
const QString TForm1::AddScoreDialogFilter =
    QStringLiteral("曲谱文件 (*.jpg;*.bmp;*.png;*.pdf)|*.jpg;*.bmp;*.png;*.pdf;|图片文件 "
                   "(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png;|PDF 文件 (*.pdf)|*.pdf;");

// Builds the menu bar and its five menus. It must run before createLibraryCopyMenus, which inserts
// the export, backup and restore entries and a separator ahead of PassMenu in F1, and the tree's
// export entry ahead of ImportPMenu in TreePopupMenu.
void TForm1::createMenus() {
    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    setMenuBar(MainMenu1);

    F1 = named(MainMenu1->addMenu(QStringLiteral("文件(&F)")), "F1");
    F1->menuAction()->setStatusTip(QStringLiteral("文件"));
    AddPicMenu =
        menuItem(F1, "AddPicMenu", QStringLiteral("添加曲谱(&A)"), QStringLiteral("添加曲谱到数据库中"));
    F1->addSeparator();
    // A Guitar Pro or MusicXML file shown and played, without storing it anywhere.
    QAction *openScore = menuItem(F1, "OpenScoreFileMenu", QStringLiteral("打开吉他谱文件…"),
                                  QStringLiteral("在本程序中查看和播放吉他谱文件，不存入收藏夹"));
    // The only entry in createMenus that gets its handler here. The call is wrapped in runGuarded,
    // the same wrapper hasMarksBelow uses for its database read.
    connect(openScore, &QAction::triggered, this, [this] { runGuarded([this] { openScoreFile(this); }); });
    SaveAsMenu = menuItem(F1, "SaveAsMenu", QStringLiteral("另存曲谱(&O)"), QStringLiteral("另存曲谱"));
    InFolderMenu =
        menuItem(F1, "InFolderMenu", QStringLiteral("导入曲谱(&I)"), QStringLiteral("从整个目录中导入曲谱"));
    // Offered, before the exit: the program password now encrypts the library.
    PassMenu = menuItem(F1, "PassMenu", QStringLiteral("密码设定(&S)..."), QStringLiteral("密码设定及修改"));
    // PassMenu, just above, is the anchor for createLibraryCopyMenus. Its three entries and a
    // separator go in front of it, so F1 reads: 导入曲谱, 导出曲谱…, 备份曲谱库…, 恢复曲谱库…, separator, 密码设定, then
    // this exit entry.
    ExitMenu = menuItem(F1, "ExitMenu", QStringLiteral("退出程序(&X)"), QStringLiteral("退出软件"));
    // Created last and hidden, so even if it were shown it would sit below the exit.
    PrintMenu = hiddenItem(F1, "PrintMenu", QStringLiteral("预览打印(&P)..."), QStringLiteral("预览打印"));

    E2 = named(MainMenu1->addMenu(QStringLiteral("编辑(&E)")), "E2");
    E2->menuAction()->setStatusTip(QStringLiteral("编辑"));
    PFolderMenu = menuItem(E2, "PFolderMenu", QStringLiteral("新建根节点(&G)"), QStringLiteral("新建根节点"));
    SFolderMenu = menuItem(E2, "SFolderMenu", QStringLiteral("新建子节点(&Z)"), QStringLiteral("新建子节点"));
    E2->addSeparator();
    DelMenu =
        menuItem(E2, "DelMenu", QStringLiteral("删除该曲谱(&D)"), QStringLiteral("删除当前选择的目录或曲谱"));
    SetPassMenu =
        menuItem(E2, "SetPassMenu", QStringLiteral("加密该目录(&M)"), QStringLiteral("给当前节点设置密码"));
    RenameMenu =
        menuItem(E2, "RenameMenu", QStringLiteral("重命名节点(&R)"), QStringLiteral("重命名当前目录或图片"));
    NoteMenu = hiddenItem(E2, "NoteMenu", QStringLiteral("修改注释(&N)"),
                          QStringLiteral("给当前目录或图片添加/修改注释"));
    ModifyPicMenu =
        hiddenItem(E2, "ModifyPicMenu", QStringLiteral("更改图片..."), QStringLiteral("更改当前图片"));
    AddBookMarkMenu = hiddenItem(E2, "AddBookMarkMenu", QStringLiteral("添加到书签"),
                                 QStringLiteral("将当前图片添加到书签"));
    CutMenu = hiddenItem(E2, "CutMenu", QStringLiteral("剪贴"), QStringLiteral("把当前图片剪到剪贴板"));
    CutMenu->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    CopyMenu = hiddenItem(E2, "CopyMenu", QStringLiteral("复制"), QStringLiteral("复制当前图片到剪贴板"));
    CopyMenu->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    PasteMenu = hiddenItem(E2, "PasteMenu", QStringLiteral("粘贴"), QStringLiteral("从剪贴板粘贴"));
    PasteMenu->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));

    E1 = named(MainMenu1->addMenu(QStringLiteral("查看(&V)")), "E1");
    E1->menuAction()->setStatusTip(QStringLiteral("查看"));
    // QActionGroup is exclusive by default, so the three checkable view entries act as radio
    // items: checking 书签 unchecks 目录. 目录 starts checked, which matches the catalogue tab being
    // added first in createScorePage.
    ViewGroup = named(new QActionGroup(this), "ViewGroup");
    VFmenu = menuItem(E1, "VFmenu", QStringLiteral("目录(&M)"), QStringLiteral("显示目录栏"));
    BMarkMenu = menuItem(E1, "BMarkMenu", QStringLiteral("书签(&B)"), QStringLiteral("显示书签栏"));
    SearchMenu = menuItem(E1, "SearchMenu", QStringLiteral("查找(&S)"), QStringLiteral("显示查找栏"));
    for (QAction *item : {VFmenu, BMarkMenu, SearchMenu}) {
        item->setCheckable(true);
        ViewGroup->addAction(item);
    }
    VFmenu->setChecked(true);
    // Offered, so that the note pane, collapsed at start, can be found: its mark says it is open.
    ShowNoteMenu =
        menuItem(E1, "ShowNoteMenu", QStringLiteral("注释(&Z)"), QStringLiteral("显示/隐藏注释栏"));
    // Kept out of ViewGroup, so it toggles on its own whichever left-hand tab is chosen. Its check
    // mark starts off.
    ShowNoteMenu->setCheckable(true);
    ShowNoteMenu->setChecked(false);
    // The picture's size and the full-screen browser, for the keyboard too.
    E1->addSeparator();
    EnlargeItem = menuItem(E1, "EnlargeItem", QStringLiteral("放大(&I)"), QStringLiteral("放大曲谱"));
    ShrinkItem = menuItem(E1, "ShrinkItem", QStringLiteral("缩小(&O)"), QStringLiteral("缩小曲谱"));
    NaturalSizeItem =
        menuItem(E1, "NaturalSizeItem", QStringLiteral("原始大小(&N)"), QStringLiteral("曲谱原始大小"));
    FullScreenItem =
        menuItem(E1, "FullScreenItem", QStringLiteral("全屏(&F)"), QStringLiteral("全屏显示曲谱"));

    // The common commands' keys, shown beside them in the menus.
    AddPicMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    PFolderMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    SearchMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Ctrl+= first, as it is written on the key; Ctrl++ (with Shift) and the keypad's do the same.
    EnlargeItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    ShrinkItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    NaturalSizeItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    FullScreenItem->setShortcut(QKeySequence(Qt::Key_F11));

    T1 = named(MainMenu1->addMenu(QStringLiteral("工具(&T)")), "T1");
    T1->menuAction()->setStatusTip(QStringLiteral("工具"));
    CompressDataMenu = menuItem(T1, "CompressDataMenu", QStringLiteral("压缩曲谱库(&R)"),
                                QStringLiteral("压缩和修复数据库"));
    T1->addSeparator();
    RunMenu = menuItem(T1, "RunMenu", QStringLiteral("制作吉他谱(&J)"), QStringLiteral("曲谱制作"));
    // Hidden and made without a hint, so its tooltip is its caption and its status tip is empty.
    N38 = hiddenItem(T1, "N38", QStringLiteral("GTP谱制作(&H)"));
    // Shown, unlike the tool-bar button BitBtn10: the toolbox holds working tools now.
    N40 = menuItem(T1, "N40", QStringLiteral("吉他工具箱(&T)"), QStringLiteral("吉他工具箱"));
    ZoomOutMenu = hiddenItem(T1, "ZoomOutMenu", QStringLiteral("和弦查询"), QStringLiteral("和弦查询"));
    OldSizeMenu = hiddenItem(T1, "OldSizeMenu", QStringLiteral("原始大小"), QStringLiteral("图片原始大小"));
    ZoomInMenu = hiddenItem(T1, "ZoomInMenu", QStringLiteral("缩小"), QStringLiteral("图片缩小"));
    // A submenu rather than an entry. Its menu action is renamed N16Item so that the QMenu and its
    // action do not share the name N16. Hiding that action hides the whole submenu, including N17
    // to N19.
    N16 = named(T1->addMenu(QStringLiteral("设为墙纸")), "N16");
    N16->menuAction()->setObjectName(QStringLiteral("N16Item"));
    N16->menuAction()->setStatusTip(QStringLiteral("把当前图片设为桌面背景"));
    N16->menuAction()->setVisible(false);
    N17 = menuItem(N16, "N17", QStringLiteral("居中"));
    N18 = menuItem(N16, "N18", QStringLiteral("平铺"));
    N19 = menuItem(N16, "N19", QStringLiteral("拉伸"));
    // Made with no hint, so its status tip is empty and its tooltip is its caption, as for the
    // skin choices N51 to N54 below.
    N58 = menuItem(T1, "N58", QStringLiteral("视音频录制(&L)"));
    N50 = named(T1->addMenu(QStringLiteral("换肤(&K)")), "N50");
    N51 = menuItem(N50, "N51", QStringLiteral("旧版风格"));
    N52 = menuItem(N50, "N52", QStringLiteral("新版风格"));
    N53 = menuItem(N50, "N53", QStringLiteral("纯朴淡雅"));
    N54 = menuItem(N50, "N54", QStringLiteral("蓝调炫丽"));

    H1 = named(MainMenu1->addMenu(QStringLiteral("帮助(&H)")), "H1");
    H1->menuAction()->setStatusTip(QStringLiteral("帮助"));
    AboutMenu = menuItem(H1, "AboutMenu", QStringLiteral("关于软件(&A)"), QStringLiteral("关于本系统"));
    H1->addSeparator();
    N37 = menuItem(H1, "N37", QStringLiteral("检查更新(&U)"));
    HelpMenu = menuItem(H1, "HelpMenu", QStringLiteral("官方主页(&G)"), QStringLiteral("帮助内容"));
    N41 = menuItem(H1, "N41", QStringLiteral("使用帮助(&H)"));
    N41->setShortcut(QKeySequence(Qt::Key_F1));

    // The context menus are filled by the feature files that own them.
    TreePopupMenu = named(new QMenu(this), "TreePopupMenu");
    // These menus and TreePopupMenu above start empty. TreePopupMenu must already hold ImportPMenu
    // when createLibraryCopyMenus runs, because ExportPMenu is inserted in front of it;
    // QWidget::insertAction appends the action when the anchor is not in the menu.
    ImagePopupMenu = named(new QMenu(this), "ImagePopupMenu");
    BMarkPopupMenj = named(new QMenu(this), "BMarkPopupMenj");
    SearchPopupMenu = named(new QMenu(this), "SearchPopupMenu");
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
}

// Builds the score page's top two bars on TabSheet1, so createScorePage calls it only after
// TabSheet1 exists. Panel13 is fixed at 70 pixels: a 53-pixel button plus the 8-pixel top and
// bottom margins needs 69.
void TForm1::createToolbars() {
    Panel13 = panel(TabSheet1, "Panel13");
    Panel13->setFixedHeight(70);
    auto *toolbar = new QHBoxLayout(Panel13);
    toolbar->setContentsMargins(4, 8, 4, 8);
    toolbar->setSpacing(2);
    BitBtn4 = largeButton(Panel13, "BitBtn4", QStringLiteral("查找"), QStyle::SP_FileDialogContentsView);
    BitBtn5 = largeButton(Panel13, "BitBtn5", QStringLiteral("目录"), QStyle::SP_DirHomeIcon);
    BitBtn6 = largeButton(Panel13, "BitBtn6", QStringLiteral("书签"), QStyle::SP_FileDialogDetailedView);
    BitBtn7 = largeButton(Panel13, "BitBtn7", QStringLiteral("音乐"), QStyle::SP_MediaVolume);
    BitBtn8 = largeButton(Panel13, "BitBtn8", QStringLiteral("录像"), QStyle::SP_MediaPlay);
    BitBtn9 = largeButton(Panel13, "BitBtn9", QStringLiteral("收藏夹"), QStyle::SP_DirOpenIcon);
    BitBtn15 = largeButton(Panel13, "BitBtn15", QStringLiteral("和弦"), QStyle::SP_FileDialogListView);
    BitBtn16 = largeButton(Panel13, "BitBtn16", QStringLiteral("架子鼓"), QStyle::SP_MediaSeekForward);
    BitBtn11 = largeButton(Panel13, "BitBtn11", QStringLiteral("编曲谱"), QStyle::SP_FileDialogNewFolder);
    BitBtn12 = largeButton(Panel13, "BitBtn12", QStringLiteral("升级"), QStyle::SP_BrowserReload);
    BitBtn13 = largeButton(Panel13, "BitBtn13", QStringLiteral("关于"), QStyle::SP_MessageBoxInformation);
    BitBtn10 = largeButton(Panel13, "BitBtn10", QStringLiteral("吉他箱"), QStyle::SP_DriveCDIcon);
    // Built and laid out like the other buttons, but hidden. A hidden widget takes no room in the
    // row, so the visible buttons close up.
    BitBtn10->setVisible(false);
    // The order in which the buttons are added is their left-to-right order on screen.
    for (QToolButton *button : {BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn15, BitBtn16,
                                BitBtn11, BitBtn12, BitBtn13, BitBtn10})
        toolbar->addWidget(button);
    Image4 = named(new QLabel(Panel13), "Image4");
    Image4->setFixedSize(32, 32);
    Image4->setVisible(false);
    toolbar->addWidget(Image4);
    // The stretch takes the spare width, keeping the buttons packed at the left.
    toolbar->addStretch(1);

    // The second bar: Panel8, fixed at 35 pixels, holds only Panel9. Panel9 carries, from left to
    // right, the player, the seek slider, the search box and the zoom group.
    Panel8 = panel(TabSheet1, "Panel8");
    Panel8->setFixedHeight(35);
    auto *panel8Layout = new QHBoxLayout(Panel8);
    panel8Layout->setContentsMargins(0, 0, 0, 0);
    Panel9 = panel(Panel8, "Panel9");
    panel8Layout->addWidget(Panel9);
    auto *bar = new QHBoxLayout(Panel9);
    bar->setContentsMargins(4, 2, 4, 2);

    Panel12 = panel(Panel9, "Panel12");
    auto *player = new QHBoxLayout(Panel12);
    player->setContentsMargins(0, 0, 0, 0);
    Image3 = named(new QLabel(Panel12), "Image3");
    Image3->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    // A read-only title box, not an input. Its text is the starting label, kept between 80 and 150
    // pixels wide, and its hint tells the user to double-click it.
    Edit2 = named(new QLineEdit(QStringLiteral(" mp3播放器"), Panel12), "Edit2");
    Edit2->setReadOnly(true);
    Edit2->setMinimumWidth(80);
    Edit2->setMaximumWidth(150);
    Edit2->setFrame(false);
    Edit2->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: teal; }"));
    setHint(Edit2, QStringLiteral("双击打开歌曲"));
    SpeedButton4 = smallButton(Panel12, "SpeedButton4", QStringLiteral("打开"), QStyle::SP_DialogOpenButton);
    SpeedButton5 = smallButton(Panel12, "SpeedButton5", QStringLiteral("播放"), QStyle::SP_MediaPlay);
    SpeedButton7 = smallButton(Panel12, "SpeedButton7", QStringLiteral("停止"), QStyle::SP_MediaStop);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{Image3, Edit2, SpeedButton4, SpeedButton5, SpeedButton7})
        player->addWidget(widget);
    bar->addWidget(Panel12);

    // Hidden at start. In the bar it sits between the player and the search box.
    TrackBar1 = named(new QSlider(Qt::Horizontal, Panel9), "TrackBar1");
    // Shown beside the title box at the end of a song: it gives way rather than widen the window.
    TrackBar1->setMinimumWidth(60);
    TrackBar1->setMaximumWidth(150);
    TrackBar1->setVisible(false);
    bar->addWidget(TrackBar1);

    // The prompt is the box's actual text, not a placeholder, so the user selects or types over
    // it.
    Edit3 = named(new QLineEdit(QStringLiteral("请输入曲谱名搜索"), Panel9), "Edit3");
    Edit3->setFixedWidth(180);
    // A right-click emits customContextMenuRequested instead of showing QLineEdit's own edit menu.
    Edit3->setContextMenuPolicy(Qt::CustomContextMenu);
    Edit3->setAccessibleName(QStringLiteral("曲谱名"));
    // The box takes lower-case input only.
    connect(Edit3, &QLineEdit::textEdited, Edit3, [this](const QString &text) {
        // textEdited fires only for the user's typing, not for setText, so replacing the text here
        // does not call this lambda again. setText moves the cursor to the end, so the position is
        // saved and restored. Example: typing "A" after "ab" in "abc" gives "abAc" with the cursor
        // at 3; the box then shows "abac" with the cursor still at 3.
        const QString lower = text.toLower();
        if (lower != text) {
            const int cursor = Edit3->cursorPosition();
            Edit3->setText(lower);
            Edit3->setCursorPosition(cursor);
        }
    });
    bar->addWidget(Edit3);
    SpeedButton11 = named(new QToolButton(Panel9), "SpeedButton11");
    SpeedButton11->setText(QStringLiteral("搜 谱"));
    bar->addWidget(SpeedButton11);
    // Spare width goes between the search button and Panel10, so the zoom group sits at the right
    // end of the bar.
    bar->addStretch(1);

    Panel10 = panel(Panel9, "Panel10");
    auto *zoom = new QHBoxLayout(Panel10);
    zoom->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = smallButton(Panel10, "BitBtn1", QStringLiteral("放大"), QStyle::SP_ArrowUp);
    BitBtn2 = smallButton(Panel10, "BitBtn2", QStringLiteral("缩小"), QStyle::SP_ArrowDown);
    BitBtn3 = smallButton(Panel10, "BitBtn3", QStringLiteral("等大"), QStyle::SP_TitleBarNormalButton);
    Button4 = named(new QPushButton(QStringLiteral("视频"), Panel10), "Button4");
    Button2 = named(new QPushButton(QStringLiteral("收藏"), Panel10), "Button2");
    Button2->setEnabled(false);
    Button3 = named(new QPushButton(QStringLiteral("全屏"), Panel10), "Button3");
    for (QWidget *widget :
         std::initializer_list<QWidget *>{BitBtn1, BitBtn2, BitBtn3, Button4, Button2, Button3})
        zoom->addWidget(widget);
    bar->addWidget(Panel10);

    // Hidden at start. In the page layout it sits between the second bar and the splitter, so
    // showing it pushes the splitter down.
    ProgressBar1 = named(new QProgressBar(TabSheet1), "ProgressBar1");
    ProgressBar1->setVisible(false);
}

// Builds the first page of PageControl1, from top to bottom: the two bars, a horizontal splitter
// holding the left panel and the picture area, and the status bar. The left panel holds the tabs
// over the note pane. PageControl1 must exist before this runs, and TabSheet1 is made before
// createToolbars because every bar is parented to it.
void TForm1::createScorePage() {
    TabSheet1 = named(new QWidget(PageControl1), "TabSheet1");
    TabSheet1->setWindowTitle(QStringLiteral("吉他谱管理"));
    createToolbars();

    Splitter1 = named(new QSplitter(Qt::Horizontal, TabSheet1), "Splitter1");
    Splitter1->setHandleWidth(5);
    Splitter1->setOpaqueResize(true);
    // Because the children cannot collapse, dragging the handle stops at the minimum widths set
    // below: 20 pixels for the left panel and 200 for the picture area.
    Splitter1->setChildrenCollapsible(false);

    Panel1 = panel(Splitter1, "Panel1");
    auto *left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    Splitter2 = named(new QSplitter(Qt::Vertical, Panel1), "Splitter2");
    Splitter2->setHandleWidth(5);
    left->addWidget(Splitter2);

    PageControl2 = named(new QTabWidget(Splitter2), "PageControl2");
    PageControl2->setTabPosition(QTabWidget::West);
    PageControl2->setUsesScrollButtons(false);

    TreeTab = panel(PageControl2, "TreeTab");
    TreeView1 = treeList(TreeTab, "TreeView1");
    TreeView1->setIndentation(19);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No in-place editing from clicks or keys; item text changes only through code.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHint(TreeView1, QStringLiteral("目录"));
    (new QVBoxLayout(TreeTab))->addWidget(TreeView1);

    BMarkTab = panel(PageControl2, "BMarkTab");
    auto *bookmarks = new QVBoxLayout(BMarkTab);
    auto *bookmarkLabel = named(new QLabel(QStringLiteral("查看书签："), BMarkTab), "Label1");
    TreeView2 = treeList(BMarkTab, "TreeView2");
    // No expand controls are drawn beside the top-level bookmark entries.
    TreeView2->setRootIsDecorated(false);
    bookmarkLabel->setBuddy(TreeView2);
    bookmarks->addWidget(bookmarkLabel);
    bookmarks->addWidget(TreeView2);

    SearchTab = panel(PageControl2, "SearchTab");
    auto *search = new QVBoxLayout(SearchTab);
    auto *searchRow = new QHBoxLayout;
    Edit1 = named(new QLineEdit(SearchTab), "Edit1");
    Edit1->setAccessibleName(QStringLiteral("查找"));
    Button1 = named(new QPushButton(QStringLiteral("查找"), SearchTab), "Button1");
    searchRow->addWidget(Edit1);
    searchRow->addWidget(Button1);
    search->addLayout(searchRow);
    auto *resultLabel = named(new QLabel(QStringLiteral("查找结果:"), SearchTab), "Label2");
    TreeView3 = treeList(SearchTab, "TreeView3");
    resultLabel->setBuddy(TreeView3);
    search->addWidget(resultLabel);
    search->addWidget(TreeView3);

    TabSheet2 = panel(PageControl2, "TabSheet2");
    // The model is created as the grid's child, so it is destroyed along with the grid.
    DBGrid2 = named(new QTableView(TabSheet2), "DBGrid2");
    OnlineScores = named(new OnlineScoresModel(DBGrid2), "OnlineScores");
    showAsResultGrid(DBGrid2, OnlineScores);
    (new QVBoxLayout(TabSheet2))->addWidget(DBGrid2);

    TabSheet3 = panel(PageControl2, "TabSheet3");
    auto *music = new QVBoxLayout(TabSheet3);
    auto *playlistLabel = named(new QLabel(QStringLiteral("播放列表："), TabSheet3), "Label4");
    Lv1 = named(new QTreeWidget(TabSheet3), "Lv1");
    Lv1->setRootIsDecorated(false);
    // Two columns, song name and path. Unlike the trees from treeList, this one keeps its header.
    Lv1->setHeaderLabels({QStringLiteral("歌名"), QStringLiteral("路径")});
    playlistLabel->setBuddy(Lv1);
    music->addWidget(playlistLabel);
    music->addWidget(Lv1);
    // Practising with a recording: a slower or faster speed and a passage played over and over.
    auto *speedRow = new QHBoxLayout;
    auto *speedLabel = named(new QLabel(QStringLiteral("速度："), TabSheet3), "SpeedLabel");
    // A percentage bounded by minimumSpeed and maximumSpeed and stepped by speedStep. It starts at
    // 100; QSpinBox would clamp that value into the range if the bounds excluded it.
    PlaybackSpeed = named(new QSpinBox(TabSheet3), "PlaybackSpeed");
    PlaybackSpeed->setRange(minimumSpeed, maximumSpeed);
    PlaybackSpeed->setSingleStep(speedStep);
    PlaybackSpeed->setValue(100);
    PlaybackSpeed->setSuffix(QStringLiteral("%"));
    speedLabel->setBuddy(PlaybackSpeed);
    speedRow->addWidget(speedLabel);
    speedRow->addWidget(PlaybackSpeed);
    speedRow->addStretch();
    music->addLayout(speedRow);
    auto *loopRow = new QHBoxLayout;
    LoopStartButton = named(new QToolButton(TabSheet3), "LoopStartButton");
    LoopStartButton->setText(QStringLiteral("设为A点"));
    LoopEndButton = named(new QToolButton(TabSheet3), "LoopEndButton");
    LoopEndButton->setText(QStringLiteral("设为B点"));
    LoopClearButton = named(new QToolButton(TabSheet3), "LoopClearButton");
    LoopClearButton->setText(QStringLiteral("取消循环"));
    for (QToolButton *button : {LoopStartButton, LoopEndButton, LoopClearButton})
        loopRow->addWidget(button);
    loopRow->addStretch();
    music->addLayout(loopRow);
    LoopLabel = named(new QLabel(TabSheet3), "LoopLabel");
    music->addWidget(LoopLabel);

    // Tabs are added in this order, giving 目录 index 0 through 音乐 index 4. 搜谱 and 音乐 are then
    // hidden by looking up their index with indexOf, and they keep their places for when they are
    // shown.
    PageControl2->addTab(TreeTab, QStringLiteral("目录"));
    PageControl2->addTab(BMarkTab, QStringLiteral("书签"));
    PageControl2->addTab(SearchTab, QStringLiteral("查找"));
    PageControl2->addTab(TabSheet2, QStringLiteral("搜谱"));
    PageControl2->addTab(TabSheet3, QStringLiteral("音乐"));
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet2), false);
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet3), false);

    // The note pane snaps shut below its minimum height and opens at 180 pixels or more.
    Panel6 = panel(Splitter2, "Panel6");
    Panel6->setMinimumHeight(180);
    auto *note = new QHBoxLayout(Panel6);
    note->setContentsMargins(0, 0, 0, 0);
    Panel7 = panel(Panel6, "Panel7");
    // A 25-pixel strip at the note pane's left edge holds Label3 at its top.
    Panel7->setFixedWidth(25);
    Label3 = named(new QLabel(Panel7), "Label3");
    (new QVBoxLayout(Panel7))->addWidget(Label3, 0, Qt::AlignTop | Qt::AlignHCenter);
    Memo1 = named(new QPlainTextEdit(Panel6), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHint(Memo1, QStringLiteral("当前目录或图片的注解"));
    Memo1->setAccessibleName(QStringLiteral("注释"));
    note->addWidget(Panel7);
    note->addWidget(Memo1);
    // The order of addition fixes the splitter indexes used next: index 0 is the tabs, which
    // cannot collapse, and index 1 is the note pane, which can.
    Splitter2->addWidget(PageControl2);
    Splitter2->addWidget(Panel6);
    Splitter2->setCollapsible(0, false);
    Splitter2->setCollapsible(1, true);

    Panel5 = panel(Splitter1, "Panel5");
    auto *pictureArea = new QVBoxLayout(Panel5);
    pictureArea->setContentsMargins(0, 0, 0, 0);
    // The scroll area does not resize its widget, so Image1 keeps its own size: scroll bars appear
    // when it is larger than the area, and it is centred when smaller.
    ScrollBox1 = named(new QScrollArea(Panel5), "ScrollBox1");
    ScrollBox1->setBackgroundRole(QPalette::Window);
    ScrollBox1->setAlignment(Qt::AlignCenter);
    setHint(ScrollBox1, pictureAreaHint());
    // Image1 is made without a parent; setWidget below hands it to the scroll area, which owns it
    // from then on.
    Image1 = named(new TImage, "Image1");
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    Image1->setAccessibleName(QStringLiteral("曲谱"));
    ScrollBox1->setWidget(Image1);
    // A newcomer's library holds no score yet: the picture area says how to begin, with the two
    // commands at hand.
    FirstStartHint = panel(Panel5, "FirstStartHint");
    auto *hint = new QVBoxLayout(FirstStartHint);
    auto *hintText =
        named(new QLabel(QStringLiteral("先新建目录，再添加或拖入曲谱"), FirstStartHint), "FirstStartLabel");
    hintText->setAlignment(Qt::AlignCenter);
    hintText->setWordWrap(true);
    NewRootButton = named(new QPushButton(QStringLiteral("新建根节点"), FirstStartHint), "NewRootButton");
    AddScoreButton = named(new QPushButton(QStringLiteral("添加曲谱"), FirstStartHint), "AddScoreButton");
    auto *hintButtons = new QHBoxLayout;
    hintButtons->addStretch(1);
    hintButtons->addWidget(NewRootButton);
    hintButtons->addWidget(AddScoreButton);
    hintButtons->addStretch(1);
    hint->addWidget(hintText);
    hint->addLayout(hintButtons);
    FirstStartHint->setVisible(false);
    // The hint panel is hidden at start and laid out above ScrollBox1, so when shown it takes
    // space from the top of the picture area rather than covering the picture.
    pictureArea->addWidget(FirstStartHint);
    pictureArea->addWidget(ScrollBox1);
    // Image2, Edit5 and Edit4 are children of Panel5 but are kept out of its layout and hidden, so
    // they neither take room nor draw.
    Image2 = named(new QLabel(Panel5), "Image2");
    Image2->setVisible(false);
    Edit5 = named(new QLineEdit(QStringLiteral("Edit5"), Panel5), "Edit5");
    Edit5->setVisible(false);
    Edit4 = named(new QLineEdit(Panel5), "Edit4");
    Edit4->setVisible(false);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel5);
    // Index 1, the picture area, takes any width gained or lost as the window resizes. The 240 and
    // 630 set the opening split, which the splitter scales if its own width differs from their sum
    // of 870.
    Splitter1->setStretchFactor(1, 1);
    Panel1->setMinimumWidth(20);
    Panel5->setMinimumWidth(200);
    Splitter1->setSizes({240, 630});

    // Eight panels in a fixed order: raised captions at indexes 1, 3 and 5 for folder count,
    // picture count and system time; lowered empty panels at 0, 2, 4 and 6; and an empty raised
    // panel at 7. Any code that writes a panel by index depends on this order.
    StatusBar1 = named(new TStatusBar(TabSheet1), "StatusBar1");
    StatusBar1->setFixedHeight(22);
    using Bevel = TStatusBar::Bevel;
    StatusBar1->addPanel(Bevel::Lowered);
    StatusBar1->addPanel(Bevel::Raised, QStringLiteral("目录数:"));
    StatusBar1->addPanel(Bevel::Lowered);
    StatusBar1->addPanel(Bevel::Raised, QStringLiteral("图片数:"));
    StatusBar1->addPanel(Bevel::Lowered);
    StatusBar1->addPanel(Bevel::Raised, QStringLiteral("系统时间:"));
    StatusBar1->addPanel(Bevel::Lowered);
    StatusBar1->addPanel(Bevel::Raised);

    // Only the splitter has stretch 1, so the bars, the progress bar and the status bar keep their
    // heights and the splitter takes the rest.
    auto *page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(Panel13);
    page->addWidget(Panel8);
    page->addWidget(ProgressBar1);
    page->addWidget(Splitter1, 1);
    page->addWidget(StatusBar1);
    // TabSheet1 joins the stacked PageControl1 here. The order of the addWidget calls, together
    // with those in createOtherPages, fixes each page's index.
    PageControl1->addWidget(TabSheet1);
}

// Appends the chord, drum and video-search pages to PageControl1 after whatever it already holds.
// Each page is built by makePage and stored, with its back button, in a pair of members.
void TForm1::createOtherPages() {
    // Each page: a strip with the back button at the top right, the page's tool filling the rest.
    // The tool is made after the back button, so that Tab reaches the button first.
    auto makePage = [this](const char *name, const QString &title, const char *buttonName,
                           const QString &label, const std::function<QWidget *(QWidget * page)> &makeTool) {
        auto *page = named(new QWidget(PageControl1), name);
        page->setWindowTitle(title);
        auto *layout = new QVBoxLayout(page);
        auto *strip = new QHBoxLayout;
        // An empty label leaves the strip with only the stretch and the back button, as on the
        // chord and drum pages.
        if (!label.isEmpty())
            strip->addWidget(new QLabel(label, page));
        strip->addStretch(1);
        auto *back = named(new QPushButton(QStringLiteral("返回"), page), buttonName);
        strip->addWidget(back);
        layout->addLayout(strip);
        // Without a tool the page gets a stretch below the strip. The video-search page is built
        // this way and holds only its label and back button.
        if (makeTool) {
            layout->addWidget(makeTool(page), 1);
        } else {
            layout->addStretch(1);
        }
        PageControl1->addWidget(page);
        // The page and its back button come back as a pair, which std::tie unpacks into the two
        // members at each call.
        return std::pair{page, back};
    };
    // The chord chart reads its data from ChordChart::defaultDataPath() and is named ChordChart1.
    std::tie(TabSheet4, BitBtn14) =
        makePage("TabSheet4", QStringLiteral("和弦查询"), "BitBtn14", {}, [](QWidget *page) {
            return named(new ChordChart(ChordChart::defaultDataPath(), page), "ChordChart1");
        });
    // The drum kit is created without an object name, unlike the chord chart.
    std::tie(TabSheet5, BitBtn17) = makePage("TabSheet5", QStringLiteral("架子鼓"), "BitBtn17", {},
                                             [](QWidget *page) { return new DrumKit(page); });
    std::tie(TabSheet6, BitBtn18) = makePage("TabSheet6", QStringLiteral("吉他视频搜索"), "BitBtn18",
                                             QStringLiteral("吉他视频搜索："), {});
}
