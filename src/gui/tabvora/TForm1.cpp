// The main window as a whole: creation and destruction, exit, the clock, the splitters, hints and
// the status bar.
#include "TForm1.h"

#include "ApplicationTitle.h"
#include "BackgroundStop.h"
#include "BusyState.h"
#include "ClickFilter.h"
#include "ClockText.h"
#include "Compaction.h"
#include "Dialogs.h"
#include "GtpFavourites.h"
#include "HandlerGuard.h"
#include "IniFile.h"
#include "LibraryFiles.h"
#include "LibraryKey.h"
#include "MediaPlayer.h"
#include "PictureControl.h"
#include "PictureDecoding.h"
#include "ProcessEnd.h"
#include "ProgramFolder.h"
#include "TStatusBar.h"
#include "UserFolder.h"
#include "WindowWheel.h"
#include "WindowsPath.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

namespace {
constexpr int noteHeight = 180;
constexpr int minimumPictureWidth = 200;
constexpr int minimumLeftWidth = 20;
} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tabvora V4.0"));
    busy_ = &BusyState::of(this);
    // Before any worker decodes a downloaded picture.
    allowShownPictureSizes();
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    resize(875, 653);

    createMenus();
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);
    createScorePage();
    createOtherPages();
    PageControl1->setCurrentWidget(TabSheet1);

    auto makeTimer = [this](const char *name, int interval, bool running) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(interval);
        if (running)
            timer->start();
        return timer;
    };
    Timer1 = makeTimer("Timer1", 1000, true);
    Timer2 = makeTimer("Timer2", 8000, false);
    Timer3 = makeTimer("Timer3", 1000, true);
    Timer4 = makeTimer("Timer4", 500, false);

    createTreePopupMenu();
    createImagePopupMenu();
    createViewModeItems();
    createMarkParts();
    createListPopupMenus();
    createSearchBoxMenu();
    createSetListPage();
    createLibraryCopyMenus();
    MediaPlayer1 = new MediaPlayer(this);
    createPlaylistMenu();
    connectHandlers();
    connectTreeHandlers();
    connectViewerHandlers();
    connectListHandlers();
    connectPopupMenuStates();
    // Wheel turns anywhere in the window also scroll the picture area, by one line and no more.
    onWindowWheel(this, guardedSlot(this, &TForm1::FormMouseWheel));
    leaveWheelToWindow(ScrollBox1);
    runGuarded([this] { FormCreate(); });
    // Start-up goes on with the favourites window, which opens its table once here.
    MediaForm = new TMediaForm(this);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::connectHandlers() {
    auto bind = [this](QAction *item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this, guardedSlot(this, handler));
    };
    bind(AddPicMenu, &TForm1::AddPicMenuClick);
    bind(SaveAsMenu, &TForm1::SaveAsMenuClick);
    bind(InFolderMenu, &TForm1::InFolderMenuClick);
    bind(ExitMenu, &TForm1::ExitMenuClick);
    bind(PassMenu, &TForm1::PassMenuClick);
    bind(PrintMenu, &TForm1::PrintMenuClick);
    bind(PFolderMenu, &TForm1::PFolderMenuClick);
    bind(SFolderMenu, &TForm1::SFolderMenuClick);
    bind(DelMenu, &TForm1::DelMenuClick);
    bind(SetPassMenu, &TForm1::SetPassMenuClick);
    bind(RenameMenu, &TForm1::RenameMenuClick);
    bind(NoteMenu, &TForm1::NoteMenuClick);
    bind(ModifyPicMenu, &TForm1::Image1DblClick);
    bind(AddBookMarkMenu, &TForm1::AddBookMarkMenuClick);
    bind(VFmenu, &TForm1::VFmenuClick);
    bind(BMarkMenu, &TForm1::BitBtn6Click);
    bind(SearchMenu, &TForm1::SearchMenuClick);
    bind(ShowNoteMenu, &TForm1::ShowNoteMenuClick);
    bind(EnlargeItem, &TForm1::ZoomOutMenuClick);
    bind(ShrinkItem, &TForm1::ZoomInMenuClick);
    bind(NaturalSizeItem, &TForm1::OldSizeMenuClick);
    bind(FullScreenItem, &TForm1::Image1Click);
    bind(CompressDataMenu, &TForm1::CompressDataMenuClick);
    bind(RunMenu, &TForm1::BitBtn11Click);
    bind(N38, &TForm1::ToolButton22Click);
    bind(N40, &TForm1::BitBtn10Click);
    bind(ZoomOutMenu, &TForm1::ZoomOutMenuClick);
    bind(OldSizeMenu, &TForm1::OldSizeMenuClick);
    bind(ZoomInMenu, &TForm1::ZoomInMenuClick);
    bind(N58, &TForm1::BitBtn8Click);
    bind(N51, &TForm1::N51Click);
    bind(N52, &TForm1::N52Click);
    bind(N53, &TForm1::N53Click);
    bind(N54, &TForm1::N54Click);
    bind(AboutMenu, &TForm1::BitBtn13Click);
    bind(N37, &TForm1::BitBtn12Click);
    bind(HelpMenu, &TForm1::HelpMenuClick);
    bind(N41, &TForm1::N41Click);

    auto click = [this](QAbstractButton *button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, guardedSlot(this, handler));
    };
    click(BitBtn4, &TForm1::SearchMenuClick);
    click(NewRootButton, &TForm1::PFolderMenuClick);
    click(AddScoreButton, &TForm1::AddPicMenuClick);
    click(BitBtn5, &TForm1::VFmenuClick);
    click(BitBtn6, &TForm1::BitBtn6Click);
    click(BitBtn7, &TForm1::BitBtn7Click);
    click(BitBtn8, &TForm1::BitBtn8Click);
    click(BitBtn9, &TForm1::BitBtn9Click);
    click(BitBtn15, &TForm1::BitBtn15Click);
    click(BitBtn16, &TForm1::BitBtn16Click);
    click(BitBtn11, &TForm1::BitBtn11Click);
    click(BitBtn12, &TForm1::BitBtn12Click);
    click(BitBtn13, &TForm1::BitBtn13Click);
    click(BitBtn10, &TForm1::BitBtn10Click);
    click(SpeedButton4, &TForm1::SpeedButton4Click);
    click(SpeedButton5, &TForm1::SpeedButton5Click);
    click(SpeedButton7, &TForm1::SpeedButton7Click);
    click(SpeedButton11, &TForm1::SpeedButton11Click);
    click(Button2, &TForm1::Button2Click);
    click(BitBtn1, &TForm1::ZoomOutMenuClick);
    click(BitBtn2, &TForm1::ZoomInMenuClick);
    click(BitBtn3, &TForm1::OldSizeMenuClick);
    click(Button4, &TForm1::Button4Click);
    click(BitBtn14, &TForm1::BitBtn14Click);
    click(BitBtn17, &TForm1::BitBtn17Click);
    click(BitBtn18, &TForm1::BitBtn18Click);
    click(Button3, &TForm1::Image1Click);
    click(Button1, &TForm1::Button1Click);

    connect(TrackBar1, &QSlider::valueChanged, this, guardedSlot(this, &TForm1::TrackBar1Change));
    onDoubleClick(Edit2, guardedSlot(this, &TForm1::SpeedButton4Click));
    onDoubleClick(Memo1, guardedSlot(this, &TForm1::NoteMenuClick));
    onDoubleClick(Image1, guardedSlot(this, &TForm1::Image1Click));
    onDoubleClick(Lv1, guardedSlot(this, &TForm1::SpeedButton5Click));
    onClick(Edit3, guardedSlot(this, &TForm1::Edit3Click));
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this,
            [this] { runGuarded([this] { DBGrid2DblClick(); }); });

    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &TForm1::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, guardedSlot(this, &TForm1::Timer2Timer));
    connect(Timer3, &QTimer::timeout, this, guardedSlot(this, &TForm1::Timer3Timer));
    connect(Timer4, &QTimer::timeout, this, guardedSlot(this, &TForm1::Timer4Timer));
    connect(Splitter1, &QSplitter::splitterMoved, this, guardedSlot(this, &TForm1::Splitter1Moved));
    connect(Splitter2, &QSplitter::splitterMoved, this, guardedSlot(this, &TForm1::Splitter2Moved));
}

void TForm1::FormCreate() {
    // The two characters one above the other, beside the note.
    Label3->setText(QStringLiteral("注\n释"));
    LayoutStatusBar();
    // Hints reach the window as status-tip events; event() hands them to DisplayHint.

    try {
        // An installed copy's first start makes the user's folder and an empty library.
        prepareUserFolder(programFolders());
        const QString libraryPath = programFolder() + QLatin1String(libraryFileName);
        if (libraryNeedsPassword(libraryPath)) {
            // The library is encrypted with the program password: it is asked before anything
            // of the library can be read, once, and a wrong one ends the program in silence. The
            // start goes on once the key is derived.
            ADOConnection1.lock(libraryPath);
            unlockWithTypedPassword(libraryPath, [this, libraryPath](std::optional<QByteArray> key) {
                if (!key) {
                    FormDestroy();
                    endProcess(0);
                    return;
                }
                try {
                    ADOConnection1.open(libraryPath, *key);
                } catch (const std::exception &error) {
                    showError(QString::fromUtf8(error.what()));
                    return;
                }
                FormCreateWithLibrary();
            });
            return;
        }
        ADOConnection1.open(libraryPath);
    } catch (const LibraryInUse &error) {
        // Another program has the library: this one says so and ends, touching nothing.
        showError(QString::fromUtf8(error.what()));
        endProcess(0);
        return;
    } catch (const std::exception &error) {
        // Without the library the window still opens, with nothing of it loaded.
        showError(QString::fromUtf8(error.what()));
        return;
    }
    FormCreateWithLibrary();
}

void TForm1::FormCreateWithLibrary() {
    if (!CheckProgramPassword()) {
        // No second try and no message: the program ends before anything else is shown.
        FormDestroy();
        endProcess(0);
        return;
    }
    LoadTrees();
    RefreshNodeCounts();
    setAcceptDrops(true);
    Splitter2->setSizes({Splitter2->height(), 0});
    applySkinFromConfig();
    ExpandWholeTree();
    Timer2->start();
}

void TForm1::applySkinFromConfig() {
    const IniFile config(programFolder() + QStringLiteral("config.ini"));
    const QString skinPath =
        localPathFromWindowsText(config.readString(QStringLiteral("skin"), QStringLiteral("path")));
    SkinData1.loadFromFile(skinPath);
    if (!SkinData1.active())
        SkinData1.setActive(true);
}

void TForm1::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    // Work on the library ends first (cancelled where it can be), so that the batch it wrote is
    // committed when the library closes.
    busy_->stop();
    stopBackup();
    finishMarkWrites();
    ADOConnection1.close();
    setAcceptDrops(false);
}

QList<QWidget *> TForm1::commandSurfaces() const {
    return {MainMenu1, Panel13, Panel8, Panel1, FirstStartHint};
}

void TForm1::FormResize() {}

void TForm1::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::ExitMenuClick() {
    // Every change is already in the database; nothing is asked or saved. Work still running is
    // cancelled where it can be and waited for, a few seconds at most; beyond that the program ends
    // as a killed one would: the engine undoes the batch left open, and a compacted copy not yet in
    // place is removed.
    if (!busy_->stop(endWait)) {
        const QString temporary = compactionTempPath(ADOConnection1.path());
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(temporary + QLatin1String(suffix));
        endProcess(0);
        return;
    }
    FormDestroy();
    // Pipelines already let go (a player, a recorder) come down before the process goes, so the
    // devices and files they held are free; a stop that hangs costs the end no more than endWait.
    waitForBackgroundStops(endWait);
    endProcess(0);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // A file is being rewritten: the window stays until it is whole again.
    if (fileBeingWritten_) {
        event->ignore();
        return;
    }
    event->accept();
    runGuarded([this] { ExitMenuClick(); });
}

void TForm1::Timer1Timer() {
    const QString now = clockText(QDateTime::currentDateTime());
    StatusBar1->setPanelText(6, now);
    // A skin may have changed the font since the bar was laid out: the clock's panel and the
    // captions take what they lack from the hint's.
    for (const int panel : {1, 3, 5, 6})
        if (const int lacking =
                StatusBar1->widthFor(panel, StatusBar1->panelText(panel)) - StatusBar1->panelWidth(panel);
            lacking > 0) {
            StatusBar1->setPanelWidth(0, StatusBar1->panelWidth(0) - lacking);
            StatusBar1->setPanelWidth(panel, StatusBar1->panelWidth(panel) + lacking);
        }
}

void TForm1::Splitter1Moved() {
    QList<int> sizes = Splitter1->sizes();
    const int total = sizes[0] + sizes[1];
    if (sizes[1] < minimumPictureWidth)
        sizes = {total - minimumPictureWidth, minimumPictureWidth};
    if (sizes[0] < minimumLeftWidth)
        sizes = {minimumLeftWidth, total - minimumLeftWidth};
    Splitter1->setSizes(sizes);
}

void TForm1::Splitter2Moved() {
    ShowNoteMenu->setChecked(Splitter2->sizes().value(1) > 9);
}

void TForm1::ShowNoteMenuClick() {
    // The item is checkable, so Qt has already toggled its mark.
    const int total = Splitter2->sizes().value(0) + Splitter2->sizes().value(1);
    if (ShowNoteMenu->isChecked())
        Splitter2->setSizes({std::max(0, total - noteHeight), noteHeight});
    else
        Splitter2->setSizes({total, 0});
}

void TForm1::DisplayHint(const QString &hint) {
    StatusBar1->setPanelText(0, hint);
}

void TForm1::LayoutStatusBar() {
    int widths[] = {50, 60, 50, 70, 60, 130, 100};
    // The clock's panel grows where the locale writes date and time longer than it holds.
    for (const QString &text : longestClockTexts())
        widths[5] = std::max(widths[5], StatusBar1->widthFor(6, text));
    // The captions ("系统时间:" among them) are shown whole in the font in force.
    for (const int panel : {1, 3, 5})
        widths[panel - 1] =
            std::max(widths[panel - 1], StatusBar1->widthFor(panel, StatusBar1->panelText(panel)));
    int used = 0;
    for (int panel = 1; panel <= 7; ++panel) {
        StatusBar1->setPanelWidth(panel, widths[panel - 1]);
        used += widths[panel - 1];
    }
    // The bar spans the window; before the first show its own width is not laid out yet.
    StatusBar1->setPanelWidth(0, width() - used);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event) {
    // By their bytes: a name that is not UTF-8 stays percent-encoded in the URL.
    QList<QByteArray> paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    event->acceptProposedAction();
    // The file manager's drag lasts until this event returns, so the files are added after it, and
    // after any work that starts meanwhile.
    busy_->whenIdle([this, paths] { runGuarded([&] { DropFiles(paths); }); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == TreeView1)
            runGuarded([&] { TreeView1KeyDown(static_cast<QKeyEvent *>(event)->key()); });
        else if (watched == TreeView2)
            runGuarded([&] { TreeView2KeyDown(static_cast<QKeyEvent *>(event)->key()); });
        else if (watched == Lv1 && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            // Space plays and pauses here rather than selecting.
            runGuarded([&] { Lv1KeyDown(Qt::Key_Space); });
            return true;
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Moving entries in the catalogue is ours: the view must neither move nor remove them.
        if (watched != TreeView1->viewport())
            return false;
        auto *drag = static_cast<QDropEvent *>(event);
        // Files from the file manager go on to the window, which adds them.
        if (drag->source() != TreeView1)
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        const QPoint position = drag->position().toPoint();
        if (event->type() == QEvent::Drop)
            runGuarded([&] { TreeView1DragDrop(position); });
        else
            runGuarded([&] { TreeView1DragOver(position); });
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        if (watched == TreeView1->viewport() && press->button() == Qt::RightButton) {
            runGuarded([&] { TreeView1MouseDown(press->button(), press->position().toPoint()); });
            return true;
        }
        if (watched == TreeView2->viewport()) {
            runGuarded([&] { TreeView2MouseDown(press->button(), press->position().toPoint()); });
            return false;
        }
        if (watched == TreeView3->viewport()) {
            runGuarded([&] { TreeView3MouseDown(press->button(), press->position().toPoint()); });
            return false;
        }
        if (watched == PageControl2 || watched == PageControl2->tabBar()) {
            // Runs after the tab bar has handled the press, which may change the page first.
            QMetaObject::invokeMethod(this, guardedSlot(this, &TForm1::PageControl1MouseDown),
                                      Qt::QueuedConnection);
        }
        return false;
    }
    default:
        return false;
    }
}

bool TForm1::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // No drop is taken while long work runs, wherever in the window it lands.
        if (busy_->running()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    if (event->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}
