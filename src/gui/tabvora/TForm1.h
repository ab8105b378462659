#pragma once

#include "CatalogueModel.h"
#include "LibrarySession.h"
#include "MarkAccess.h"
#include "OnlineCatalogue.h"
#include "ScoreSequence.h"
#include "SkinEngine.h"
#include "UrlReachable.h"
#include "ViewMode.h"
#include "Zoom.h"

#include <QMainWindow>

#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QListWidget;
struct BackupRun;
class QDragEnterEvent;
class QDropEvent;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class OnlineScoresModel;
class CatalogueUpdater;
struct CatalogueUpdate;
struct StoredCatalogue;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineView;
class MediaPlayer;
class TMediaForm;
class TImage;
class TForme2;
struct UpgradeCheck;
class TStatusBar;
struct PictureFile;
struct ImportReport;
struct FetchedScore;
struct UpgradeInfo;
class ImportObserver;
class WriteBatch;
class BusyState;
class ScoreList;
class AnnotationOverlay;
class AnnotationSaver;
class MarkToolBar;
struct TurnedScore;

// The main window. Its handlers are divided into feature files beside this one (TForm1<Feature>.cpp);
// this header is divided the same way.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Window as a whole: TForm1.cpp, TForm1Layout.cpp -----------------------------------------
    void FormCreate();
    void FormDestroy();
    // The busy state of long work (BusyState): while work runs the window refuses every command.
    BusyState &busy() const { return *busy_; }
    // How long the end waits for work on the library before it ends the program as a kill would.
    static constexpr std::chrono::milliseconds endWait{5000};
    void FormResize();
    void ExitMenuClick();
    void Timer1Timer();
    void Splitter1Moved();
    void Splitter2Moved();
    void ShowNoteMenuClick();
    void DisplayHint(const QString &hint);
    void LayoutStatusBar();

    // ---- Score library: TForm1Library, TForm1Catalogue, TForm1Adding, TForm1Editing, TForm1Passwords
    bool CheckProgramPassword();
    // The password asked before an encrypted library is opened; then, once the key is derived off the
    // window's thread, the key it opens it with, none when the dialog was cancelled or the password
    // is wrong.
    void unlockWithTypedPassword(const QString &libraryPath,
                                 std::function<void(std::optional<QByteArray> key)> then);
    int MaxNodeID();
    int CountNodes(int kind);
    void RefreshNodeCounts();
    void CompressDataMenuClick();
    // Compacts the closed library on a worker; then says how it went and answers whether it did.
    void CompactLibrary(std::function<void(bool compacted)> then);
    void LoadTrees();
    void TreeView1Change(QTreeWidgetItem *entry);
    void TreeView1KeyDown(int key);
    void TreeView1MouseDown(Qt::MouseButton button, const QPoint &position);
    void TreePopupMenuPopup();

    void AddPicMenuClick();
    void InFolderMenuClick();
    // Files dropped on the window from the file manager, by their paths' bytes; the paths as text
    // stand for the same.
    void DropFiles(const QList<QByteArray> &nativePaths);
    void DropFiles(const QStringList &paths);
    // Whether a folder may open: a locked one asks for its password.
    bool TreeView1Expanding(QTreeWidgetItem *entry);
    // Opens the folders above an entry, asking for the locked ones.
    void expandToShow(QTreeWidgetItem *entry);
    // Expands every folder that may open.
    void ExpandWholeTree();
    // The same after a reload, asking nothing: the locked folders open exactly when their IDs are
    // in openLocked (openLockedFolders() before the reload).
    void expandWholeTreeAgain(const QSet<int> &openLocked);
    QSet<int> openLockedFolders() const;
    void SaveAsMenuClick();
    void PassMenuClick();
    void PFolderMenuClick();
    void SFolderMenuClick();
    void DelMenuClick();
    void SetPassMenuClick();
    void RenameMenuClick();
    void NoteMenuClick();
    void Image1DblClick();
    void ChangePicture(int id);
    void SaveStoredPicture(int id);
    void TreeView1DragOver(const QPoint &position);
    void TreeView1DragDrop(const QPoint &position);

    // The library session while the library is open, else nullptr: the one session every feature
    // that reads or writes the library is lent.
    LibrarySession *library() { return ADOConnection1.isOpen() ? &ADOConnection1 : nullptr; }
    // The catalogue as TreeView1 holds it.
    const CatalogueModel &catalogue() const { return catalogue_; }

    // ---- Score viewing: TForm1Display, TForm1Bookmarks, TForm1Search, TForm1Browser ---------------
    void ShowNode(int id);
    void FormMouseWheel(int wheelDelta);
    void ImagePopupMenuPopup();
    void PageControl1Change();
    void PageControl1MouseDown();
    void TreeView2Change(QTreeWidgetItem *entry);
    void TreeView3Change(QTreeWidgetItem *entry);
    void SearchToBMpmenuClick();
    void DelPMenuClick();
    void AllDelPMenuClick();
    void TreeView2DblClick();
    void ToTreeTabPMenuClick();
    void TreeView3DblClick();
    void SearchToTreeTabPMenuClick();
    void TreeView2MouseDown(Qt::MouseButton button, const QPoint &position);
    void TreeView3MouseDown(Qt::MouseButton button, const QPoint &position);
    void TreeView2KeyDown(int key);
    // The bytes of the picture on screen, as stored; empty when none is shown.
    QByteArray shownPictureBytes;
    // The node whose picture and note are on screen, whichever list it was shown from; 0: none.
    int shownNodeId = 0;
    // A file is being written on a worker (the library compacted, a download saved): the window
    // stays open until it is whole.
    bool fileBeingWritten_ = false;
    int leftPanelWidth() const;
    void setLeftPanelWidth(int width);
    // Set by a page change with the tabs until the mouse press that caused it has been handled.
    bool PageChanged = false;
    // Whether the picture menu pops up on a right click.
    bool imageMenuSwitch = false;
    ZoomLimits zoomLimits;
    // Printing is hidden and prints nothing.
    void PrintMenuClick();
    void AddBookMarkMenuClick();
    void VFmenuClick();
    void BitBtn6Click();
    void SearchMenuClick();
    void ZoomOutMenuClick();
    void ZoomInMenuClick();
    void OldSizeMenuClick();
    void Image1Click();
    // Opens the full-screen browser on the score at index of sequence. origin is the list the
    // sequence was taken from (a tree, the bookmark or search list, or the set list): a score the
    // browser turned to is selected and shown there when it closes.
    void openBrowserOn(const ScoreSequence &sequence, int index, QWidget *origin = nullptr);
    void Button1Click();

    // ---- View modes: TForm1ViewModes -------------------------------------------------------------
    // Fit width, fit page or natural size for every picture shown, chosen here or in the browser
    // and kept in config.ini; a zoom step leaves the mode (Free) until one is chosen again.
    void FitWidthMenuClick();
    void FitPageMenuClick();
    void chooseViewMode(ViewMode mode);
    ViewMode viewMode() const { return viewMode_; }
    QAction *FitWidthItem, *FitPageItem, *FitWidthPMenu, *FitPagePMenu;

    // ---- Marking up scores: TForm1Annotations ---------------------------------------------------
    // The marks of the picture shown, drawn over it while "显示标注" is on (kept in config.ini); the
    // marking mode ("标注", Ctrl+E) shows its tool bar and takes the pointer on the picture. Each
    // change is stored off the window's thread.
    void ShowMarksMenuClick();
    void MarkModeMenuClick();
    void setMarking(bool on);
    // Waits for the marks on their way to the library (before its file is rewritten, at the end).
    void finishMarkWrites();
    QAction *ShowMarksItem, *MarkModeItem, *ShowMarksPMenu, *MarkModePMenu;
    AnnotationOverlay *MarkOverlay = nullptr;
    MarkToolBar *MarkTools = nullptr;

    // ---- Online scores: TForm1OnlineSearch, TForm1ScoreDownload -----------------------------------
    void Edit3Click();
    void SpeedButton11Click();
    // The online commands' plain box, captioned "消息".
    static void showMessageBox(const QString &text);
    // Asks the server off the window's thread, the window's commands held meanwhile; then answers.
    void askServer(const QString &address, std::function<void(bool reachable)> then);
    // The catalogue's entries found for keyword, in the result grid.
    void showOnlineScores(const QString &keyword, std::vector<OnlineScore> found);
    // A download the worker has finished: a picture shown, an archive offered for saving.
    void showFetchedScore(FetchedScore &fetched, const QString &songName, const QString &format,
                          const char *decoder);
    void DBGrid2DblClick();
    void IdHTTP1WorkBegin(qint64 expectedBytes);
    void IdHTTP1Work(qint64 receivedBytes);
    void Button2Click();
    // The last catalogue picture shown: its exact bytes, its song's name and its format, and the
    // picture it was shown as, so that "收藏" takes it only while it is on screen.
    struct DownloadedPicture {
        QByteArray bytes;
        QString songName, format;
        qint64 shownImage = 0; // QImage::cacheKey of Image1's picture
    } downloadedPicture;
    // The catalogue's list taken from the server (TForm1CatalogueUpdate): by the menu command, and
    // once after start when the server's index has changed, both in the background.
    void createCatalogueUpdate();
    void UpdateCatalogueMenuClick();
    void CatalogueTimerTimer();
    // Whether an update runs in the background.
    bool catalogueUpdating() const;
    // What the catalogue holds and when it was taken, in status panel 7.
    void showCatalogueState(qint64 scores, const QString &updated);
    // An update has ended: what it brought told (in a box when asked for), the state shown.
    void catalogueUpdated(const CatalogueUpdate &update, const std::optional<StoredCatalogue> &state,
                          bool asked);
    QAction *UpdateCatalogueMenu;
    QTimer *CatalogueTimer;
    CatalogueUpdater *catalogueUpdater;
    // The score download's stall and low-speed limits (tests make the windows short).
    TransferLimits scoreDownloadLimits;

    // ---- The song player: TForm1Playlist -----------------------------------------------------------
    void BitBtn7Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton7Click();
    void TrackBar1Change();
    void Timer3Timer();
    void MediaPlayer1Notify();
    void Lv1KeyDown(int key);
    // Bound to the player's spare timer, which is never started.
    void Timer4Timer();
    void PlaybackSpeedChange();
    void SetLoopStartClick();
    void SetLoopEndClick();
    void ClearLoopClick();
    MediaPlayer *MediaPlayer1;
    // Set while a change of the position bar is the user's (not the timer's).
    bool trackBarMovedByUser = false;
    std::optional<qint64> loopStart, loopEnd;
    static constexpr int minimumSpeed = 50, maximumSpeed = 150, speedStep = 5;

    // ---- GTP favourites: TForm1Favourites ---------------------------------------------------------
    void BitBtn9Click();
    // The favourites window made at start-up, never shown; each use of the command makes its own.
    TMediaForm *MediaForm = nullptr;

    // ---- Pages of the main window and the tip window: TForm1WebPages --------------------------------
    void BitBtn14Click();
    void BitBtn15Click();
    void BitBtn16Click();
    void BitBtn17Click();
    void BitBtn18Click();
    void Button4Click();
    // The video search for the shown score, once the server answered.
    void searchVideos();
    void EmbeddedWB1DocumentComplete();
    void HelpMenuClick();
    void Timer2Timer();
    // The video page's browser, made by the first video search: a window that never searches never
    // starts the web engine.
    QWebEngineView *EmbeddedWB1 = nullptr;
    // The tip window the program made at start-up; without one no tip is shown.
    TForme2 *Forme2 = nullptr;

    // ---- Checking for a newer version: TForm1Upgrade ----------------------------------------------
    void BitBtn12Click();
    // What follows the information file's check: the messages, the question, the download and the
    // restart, all on the window's thread.
    void upgradeChecked(const QString &server, const QByteArray &key, const UpgradeCheck &check);
    // From the click until the check has ended; a click meanwhile starts no second one.
    bool upgradeChecking = false;
    // Downloads and installs the version described, then starts the program again.
    void installUpgradeFrom(const QString &server, const QByteArray &key, const UpgradeInfo &info);

    // ---- Skins, companion programs, help and about: TForm1Companions -------------------------------
    void N51Click();
    void N52Click();
    void N53Click();
    void N54Click();
    void BitBtn8Click();
    void BitBtn11Click();
    void ToolButton22Click();
    void N41Click();
    void BitBtn13Click();
    // Stores a skin path in config.ini, then applies the stored value.
    void chooseSkin(const QString &windowsPath);

    // ---- Guitar toolbox: TForm1Toolbox -------------------------------------------------------------
    void BitBtn10Click();

    // ---- Set lists: TForm1SetLists -----------------------------------------------------------------
    void createSetListPage();
    void SetListMenuClick();
    void NewSetListClick();
    void RenameSetListClick();
    void DeleteSetListClick();
    void SetListBoxChange();
    void SetListViewChange();
    void AddShownToSetListClick();
    void RemoveFromSetListClick();
    // Moves the selected entry of the set list by steps (-1 up, 1 down) and stores the order.
    void MoveInSetList(int steps);
    void PlaySetListClick();
    // Appends scores to the set list listId (0: a new one, named by the user); nodeIds may hold
    // folders, which stand for their pictures.
    void addToSetList(int listId, const QList<int> &nodeIds);
    // The set lists and the chosen one's scores as the library holds them.
    void reloadSetLists();
    QWidget *SetListTab;
    QComboBox *SetListBox;
    QListWidget *SetListView;
    QPushButton *NewSetListButton, *RenameSetListButton, *DeleteSetListButton, *AddShownButton,
        *RemoveFromSetListButton, *SetListUpButton, *SetListDownButton, *PlaySetListButton;
    QAction *SetListMenu;
    QMenu *SetListPopupMenu, *AddToSetListPMenu, *AddShownToSetListMenu;

    // ---- Scores out again, backups: TForm1Export, TForm1Backup -------------------------------------
    void createLibraryCopyMenus();
    void ExportScoresMenuClick();
    // Whether any score below folder in the catalogue has marks.
    bool hasMarksBelow(QTreeWidgetItem *folder);
    void BackupLibraryMenuClick();
    void RestoreLibraryMenuClick();
    // Cancels a backup under way and waits for its worker (the end of the program).
    void stopBackup();
    QAction *ExportScoresMenu, *ExportPMenu, *BackupLibraryMenu, *RestoreLibraryMenu;

    // ---- Controls --------------------------------------------------------------------------------
    QMenuBar *MainMenu1;
    QMenu *F1, *E2, *E1, *T1, *H1, *N16, *N50;
    QAction *AddPicMenu, *SaveAsMenu, *InFolderMenu, *ExitMenu, *PassMenu, *PrintMenu;
    QAction *PFolderMenu, *SFolderMenu, *DelMenu, *SetPassMenu, *RenameMenu, *NoteMenu, *ModifyPicMenu,
        *AddBookMarkMenu, *CutMenu, *CopyMenu, *PasteMenu;
    QAction *VFmenu, *BMarkMenu, *SearchMenu, *ShowNoteMenu;
    // The picture's size and the full-screen browser in the view menu, with their keys.
    QAction *EnlargeItem, *ShrinkItem, *NaturalSizeItem, *FullScreenItem;
    QAction *CompressDataMenu, *RunMenu, *N38, *N40, *ZoomOutMenu, *OldSizeMenu, *ZoomInMenu, *N17, *N18,
        *N19, *N58, *N51, *N52, *N53, *N54;
    QAction *AboutMenu, *N37, *HelpMenu, *N41;
    QActionGroup *ViewGroup;

    QMenu *TreePopupMenu, *ImagePopupMenu, *BMarkPopupMenj, *SearchPopupMenu, *PopupMenu1, *PopupMenu2;
    QAction *NewMLPopupMenu, *NewSpMenu, *AddPicPMenu, *SaveASPMenu, *DelPopupMenu, *NotePopupMenu, *ReNPMenu,
        *BMPMenu, *ImportPMenu, *MLPassPMenu, *N59;
    QMenu *N21;
    QAction *DelPMenu, *AllDelPMenu, *ToTreeTabPMenu, *SearchToTreeTabPMenu, *SearchToBMpmenu;
    QAction *N20, *N26, *N30, *N31, *N32, *N36, *N28, *N23, *N24, *N25, *N34, *N35;
    QAction *N55, *N56, *N57;
    QAction *N42, *N43, *N44, *N45, *LoopStartItem, *LoopEndItem, *LoopClearItem;
    QMenu *SpeedMenu;
    QSpinBox *PlaybackSpeed;
    QToolButton *LoopStartButton, *LoopEndButton, *LoopClearButton;
    QLabel *LoopLabel;

    QStackedWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet4, *TabSheet5, *TabSheet6;
    QPushButton *BitBtn14, *BitBtn17, *BitBtn18;

    QWidget *Panel13;
    QToolButton *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8, *BitBtn9, *BitBtn15, *BitBtn16, *BitBtn11,
        *BitBtn12, *BitBtn13, *BitBtn10;
    QLabel *Image4;

    QWidget *Panel8, *Panel9, *Panel12, *Panel10;
    QLabel *Image3;
    QLineEdit *Edit2, *Edit3;
    QToolButton *SpeedButton4, *SpeedButton5, *SpeedButton7, *SpeedButton11;
    QSlider *TrackBar1;
    QToolButton *BitBtn1, *BitBtn2, *BitBtn3;
    QPushButton *Button4, *Button2, *Button3;
    QProgressBar *ProgressBar1;

    QSplitter *Splitter1, *Splitter2;
    QWidget *Panel1, *Panel5, *Panel6, *Panel7;
    QTabWidget *PageControl2;
    QWidget *TreeTab, *BMarkTab, *SearchTab, *TabSheet2, *TabSheet3;
    QTreeWidget *TreeView1, *TreeView2, *TreeView3, *Lv1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    QTableView *DBGrid2;
    OnlineScoresModel *OnlineScores;
    QLabel *Label3;
    QPlainTextEdit *Memo1;

    QScrollArea *ScrollBox1;
    // Shown above the picture while the library holds no score.
    QWidget *FirstStartHint;
    QPushButton *NewRootButton, *AddScoreButton;
    TImage *Image1;
    QLabel *Image2;
    QLineEdit *Edit5, *Edit4;

    TStatusBar *StatusBar1;

    QTimer *Timer1, *Timer2, *Timer3, *Timer4;
    // The filter of the picture dialogs (OpenPictureDialog1); adding also takes PDF files.
    static const QString OpenPictureDialog1Filter;
    static const QString AddScoreDialogFilter;
    SkinEngine SkinData1;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMenus();
    void createToolbars();
    void createScorePage();
    void createOtherPages();
    void connectHandlers();
    void createTreePopupMenu();
    void createImagePopupMenu();
    void connectViewerHandlers();
    void connectTreeHandlers();
    void expandEntry(QTreeWidgetItem *entry);
    // Expands, in tree order, every folder with entries for which mayOpen answers true.
    void expandFolders(const std::function<bool(QTreeWidgetItem *)> &mayOpen);
    void clearShownNode();
    void createListPopupMenus();
    void createSearchBoxMenu();
    void createPlaylistMenu();
    void reportUnplayable();
    void clearLoopPoints();
    void applyLoopPoints();
    void connectListHandlers();
    // Every pop-up menu sets its entries' states as it opens, however it was opened.
    void connectPopupMenuStates();
    // Finds the list's selected node in the catalogue, opens its folders and selects it.
    void findInCatalogue(QTreeWidget *list);
    // Entries of the bookmark and search lists whose rows are gone.
    void removeListEntries(const QSet<int> &ids);
    void showPicture(QImage picture, QByteArray storedBytes);
    void showCataloguePage();
    // Asks for a password in the logon dialog, saying above the field what it opens when prompt is
    // given; true when the one typed matches the stored one.
    bool askPassword(const QString &caption, const QString &stored, const QString &prompt = {});
    // What was typed to unlock the library at start; the program password is checked against it
    // instead of asking a second time.
    std::optional<QString> passwordTypedAtStart_;
    // Keeps the new program password and re-encrypts the library with it, off the window thread;
    // then answers false, with the error shown, when that failed and nothing changed.
    void changeLibraryKey(const QString &newPassword, std::function<void(bool changed)> then);
    // The rest of the start once the library is open.
    void FormCreateWithLibrary();
    // New entries with their rows: the row is written first, so no entry stands for a row that failed.
    QTreeWidgetItem *addFolderEntry(QTreeWidgetItem *parentEntry, const QString &name);
    // The picture's note is its file path.
    QTreeWidgetItem *addPictureEntry(QTreeWidgetItem *folderEntry, const PictureFile &file);
    // Adds score files to the catalogue on a worker, under the progress dialog captioned caption:
    // import writes rows below the folder entry target (nullptr: the root) in batches, telling the
    // observer of each row, whose entry then joins the tree. Then, on the window's thread, finished
    // runs with what was left out and the first picture added (0: none); after an error the error
    // is shown instead.
    void
    importIntoCatalogue(const QString &caption, QTreeWidgetItem *target,
                        std::function<ImportReport(LibrarySession &, WriteBatch &, ImportObserver &)> import,
                        std::function<void(const ImportReport &, int firstPictureId)> finished);
    // Selects the picture added, which shows it, when no shut folder hides it.
    void showAddedPicture(int id);
    // The last entry under parentEntry (nullptr: the top level) for a node whose row is written,
    // added to the catalogue tree and its model alike.
    QTreeWidgetItem *appendCatalogueEntry(QTreeWidgetItem *parentEntry, std::shared_ptr<NodeRecord> record,
                                          int kind);
    // The parts of the window shown disabled while long work runs.
    QList<QWidget *> commandSurfaces() const;
    // Going to a page by button or menu, without a page-change event.
    void goToPage(QWidget *page, QAction *menuEntry, QTreeWidget *list);
    void applySkinFromConfig();
    // View modes: the menu entries, the mode shown in them, the shown picture sized by it.
    void createViewModeItems();
    void createMarkParts();
    void showMarks(bool shown);
    // The marks of the library's picture id, just shown; clearMarks when no library picture is.
    void showMarksOf(int id);
    void clearMarks();
    void storeShownMarks();
    // The marks of any library picture, for the browser: read and stored as here.
    MarkAccess markAccess();
    annotations::StoredLayer readMarks(int id);
    QString damagedMarksText(int id) const;
    AnnotationSaver *markSaver = nullptr;
    int markedNodeId_ = 0;
    void setViewMode(ViewMode mode);
    void fitShownPicture();
    ViewMode viewMode_ = ViewMode::Natural;
    // The browser: the list the shown picture was chosen from (empty for none) and its place in it.
    ScoreSequence shownScoreSequence(int &index) const;
    // The node's picture and name for the browser; none for a folder, a row gone, a bitmap or
    // bytes that do not decode.
    std::optional<TurnedScore> loadScore(int id);
    void runBrowser(const QImage &picture, const QString &name, ScoreList scores, int nodeId,
                    const ScoreSequence &sequence = {}, QWidget *origin = nullptr);
    // Selects the score at index of sequence in origin, which shows it.
    void selectTurnedScore(const ScoreSequence &sequence, int index, QWidget *origin);

    LibrarySession ADOConnection1;
    CatalogueModel catalogue_;
    // The backup under way, if any: it runs beside the busy state, which it never holds.
    std::shared_ptr<BackupRun> backup_;
    BusyState *busy_ = nullptr;
    bool destroyed_ = false;
};
