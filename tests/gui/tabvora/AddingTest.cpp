/*
 * Drives the main window's three ways of adding scores: the add menu, a directory import and a
 * drop. Each runs against a small library of two folders and one picture at the root. The tests
 * then read the PData table, the catalogue tree, the status bar and the scripted dialogs. Work
 * runs behind a progress dialog, and holdWorkUntil parks it on its worker so drops, cancelling and
 * keyboard focus can be checked while it runs. The counts checked on panels 2 and 4 match the
 * folders and the pictures in the library.
 */
#include "BusyState.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PictureControl.h"
#include "ProgressDialog.h"
#include "TStatusBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

// Texts of the direct children in tree order, so sorting and placement can be compared.
QStringList childNames(const QTreeWidgetItem *parent) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(0);
    return names;
}

class AddingTest : public MainWindowFixture {
protected:
    // Three rows to start with, which every rowCount check counts from: Target, Other and a
    // picture at the root.
    void SetUp() override {
        targetId = library.folder(0, QStringLiteral("Target"));
        library.folder(0, QStringLiteral("Other"), true);
        rootPictureId = library.picture(0, QStringLiteral("root picture"), QStringLiteral(".jpg"),
                                        encodedPicture({2, 2}, "JPG"));
    }

    // Writes a file under the source directory and answers its full path.
    QString source(const QString &relativePath, const QByteArray &bytes = "picture bytes") {
        const QString path = sources.filePath(relativePath);
        folder.writeFile(path, bytes);
        return path;
    }

    void select(const QString &text) { form->TreeView1->setCurrentItem(catalogueEntry(text)); }

    QString noteOf(int id) {
        // The Note column of one row; "<no row>" keeps a missing row apart from an empty note.
        db::Statement read = library.connection().prepare("SELECT Note FROM PData WHERE ID = ?1");
        read.bind(1, id);
        return read.step() ? read.text(0) : QStringLiteral("<no row>");
    }

    int rowCount() {
        db::Statement read = library.connection().prepare("SELECT count(*) FROM PData");
        read.step();
        return static_cast<int>(read.integer(0));
    }

    // Also true when no progress dialog was ever made.
    bool progressDialogGone() const {
        const auto dialogs = form->findChildren<TAviForm *>();
        return std::none_of(dialogs.begin(), dialogs.end(), [](TAviForm *d) { return d->isVisible(); });
    }

    LibraryBuilder library{folder.libraryPath()};
    QTemporaryDir sources;
    int targetId = 0;
    int rootPictureId = 0;
};

// No selection and a selected picture are refused alike, with the same message.
TEST_F(AddingTest, AddingNeedsASelectedFolder) {
    TForm1 &window = openWindow();
    window.AddPicMenuClick();
    select(QStringLiteral("root picture"));
    window.AddPicMenuClick();
    EXPECT_EQ(dialogs->messages(), QStringList(2, QStringLiteral("请先选择一个根目录!")));
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
}

TEST_F(AddingTest, AddedPictureIsSortedIntoItsFolderSelectedAndShown) {
    const QString file = source(QStringLiteral("scores/Blue Bossa.JPG"), encodedPicture({3, 3}, "JPG"));
    TForm1 &window = openWindow();
    library.picture(targetId, QStringLiteral("Autumn"), QStringLiteral(".jpg"), "x");
    library.picture(targetId, QStringLiteral("Cantaloupe"), QStringLiteral(".jpg"), "x");
    select(QStringLiteral("Target"));
    dialogs->files.push_back({file});

    window.AddPicMenuClick();
    ASSERT_TRUE(workDone());

    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("添加图片曲谱:"));
    EXPECT_EQ(dialogs->calls[0].text, TForm1::AddScoreDialogFilter);
    // "Blue Bossa" loses its extension and is sorted between Autumn and Cantaloupe; its note holds
    // the full source path, and panel 4 counts four pictures.
    EXPECT_EQ(
        childNames(catalogueEntry(QStringLiteral("Target"))),
        (QStringList{QStringLiteral("Autumn"), QStringLiteral("Blue Bossa"), QStringLiteral("Cantaloupe")}));
    const NodeItem *added = asNode(catalogueEntry(QStringLiteral("Blue Bossa")));
    EXPECT_EQ(noteOf(added->nodeId()), file);
    // The new score is selected and shown.
    EXPECT_EQ(selectedNode(window.TreeView1), added);
    EXPECT_EQ(window.shownNodeId, added->nodeId());
    EXPECT_TRUE(window.Image1->hasPicture());
    EXPECT_EQ(window.Memo1->toPlainText(), file);
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("4"));
    EXPECT_TRUE(progressDialogGone());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AddingTest, CancelledFileDialogAddsNothing) {
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    // An empty file list is a cancelled dialog, and the library keeps its three rows.
    dialogs->files.push_back({});
    window.AddPicMenuClick();
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(AddingTest, ImportNeedsASelection) {
    TForm1 &window = openWindow();
    window.InFolderMenuClick();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("必须先选择一个目录,以便导入曲谱图片!")});
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
}

TEST_F(AddingTest, ImportMakesFoldersOnlyForDirectoriesHoldingPictures) {
    // A holds only directories: B with pictures (and C below it with one), D with none.
    source(QStringLiteral("A/B/p2.Bmp"));
    source(QStringLiteral("A/B/p1.JPG"));
    source(QStringLiteral("A/B/skipped.jpeg"));
    source(QStringLiteral("A/B/skipped.gif"));
    source(QStringLiteral("A/B/readme.txt"));
    source(QStringLiteral("A/B/.hidden.jpg"));
    source(QStringLiteral("A/B/C/deep.jpg"));
    source(QStringLiteral("A/D/notes.txt"));
    // A directory named like a picture is no picture and adds nothing.
    QDir().mkpath(sources.filePath(QStringLiteral("A/D/E.jpg")));
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    dialogs->directories.push_back(sources.filePath(QStringLiteral("A")));
    const QString workingDirectory = QDir::currentPath();

    window.InFolderMenuClick();
    ASSERT_TRUE(workDone());

    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("选择曲谱图片目录:"));
    EXPECT_EQ(dialogs->messages(), QStringList{sources.filePath(QStringLiteral("A"))});
    EXPECT_EQ(dialogs->calls[1].icon, Dialogs::Icon::None);
    QTreeWidgetItem *target = catalogueEntry(QStringLiteral("Target"));
    // A holds no picture itself, so it gets no folder and B goes straight under Target; D, holding
    // only a text file, gets none.
    EXPECT_EQ(childNames(target), QStringList{QStringLiteral("B")});
    QTreeWidgetItem *b = target->child(0);
    // Folders come before pictures; .jpeg, .gif and .txt files are left out, the hidden file is
    // kept as ".hidden", and extensions match in any case.
    EXPECT_EQ(childNames(b), (QStringList{QStringLiteral("C"), QStringLiteral(".hidden"),
                                          QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(childNames(b->child(0)), QStringList{QStringLiteral("deep")});
    // An imported picture's note is its file name alone and a folder's note its directory name,
    // unlike the full path an added file keeps.
    EXPECT_EQ(noteOf(asNode(catalogueEntry(QStringLiteral("p1")))->nodeId()), QStringLiteral("p1.JPG"));
    EXPECT_EQ(noteOf(asNode(b)->nodeId()), QStringLiteral("B"));
    // Target, Other, B and C make 4 folders; the root picture, p1, p2, .hidden and deep make 5
    // pictures.
    EXPECT_EQ(window.StatusBar1->panelText(2), QStringLiteral("4"));
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("5"));
    // The import leaves the process's working directory as it found it.
    EXPECT_EQ(QDir::currentPath(), workingDirectory);
}

TEST_F(AddingTest, ImportFromARootPictureGoesToTheRoot) {
    source(QStringLiteral("Songs/one.jpg"));
    TForm1 &window = openWindow();
    select(QStringLiteral("root picture"));
    dialogs->directories.push_back(sources.filePath(QStringLiteral("Songs")));
    window.InFolderMenuClick();
    ASSERT_TRUE(workDone());
    // Songs holds its picture directly, so it gets a folder, placed at the top level.
    EXPECT_NE(window.TreeView1->findItems(QStringLiteral("Songs"), Qt::MatchExactly).value(0), nullptr);
}

TEST_F(AddingTest, CancellingKeepsWhatWasImported) {
    for (int i = 0; i < 10; ++i)
        source(QStringLiteral("Many/p%1.jpg").arg(i));
    source(QStringLiteral("Many/Sub/later.jpg"));
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    dialogs->directories.push_back(sources.filePath(QStringLiteral("Many")));
    // The user presses "取消" once three entries (the folder and two pictures) are in the tree; the
    // worker keeps pace with the tree.
    int inserted = 0;
    QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (++inserted == 3)
            window.findChild<TAviForm *>()->Button1->click();
    });
    workInLockStep();

    window.InFolderMenuClick();
    ASSERT_TRUE(workDone());

    // The folder and two pictures were written before the cancel; Sub, later in the walk, was
    // never reached.
    EXPECT_EQ(rowCount(), 3 + 3);
    EXPECT_EQ(catalogueEntry(QStringLiteral("Many"))->childCount(), 2);
    EXPECT_EQ(catalogueEntry(QStringLiteral("later")), nullptr);
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("3"));
    EXPECT_TRUE(progressDialogGone());
}

TEST_F(AddingTest, UnreadableFileStopsTheImportAndKeepsWhatCameBefore) {
    source(QStringLiteral("Broken/good.jpg"));
    // A link to a missing file: it is listed in the directory but fails when read.
    QFile::link(sources.filePath(QStringLiteral("nowhere.jpg")),
                sources.filePath(QStringLiteral("Broken/zz.jpg")));
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    dialogs->directories.push_back(sources.filePath(QStringLiteral("Broken")));
    window.InFolderMenu->trigger();
    ASSERT_TRUE(workDone());

    ASSERT_EQ(dialogs->messages().size(), 2);
    EXPECT_TRUE(dialogs->messages()[1].contains(QStringLiteral("zz.jpg")))
        << dialogs->messages()[1].toStdString();
    EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Error);
    EXPECT_TRUE(progressDialogGone());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The tree's updates and the menu come back even though the work ended in an error.
    EXPECT_TRUE(window.TreeView1->updatesEnabled());
    EXPECT_TRUE(window.MainMenu1->isEnabled());
    // Whatever the file system listed first, the rows written stay and have entries.
    EXPECT_EQ(rowCount() - 3, catalogueEntry(QStringLiteral("Broken"))
                                  ? 1 + catalogueEntry(QStringLiteral("Broken"))->childCount()
                                  : 0);
    // Counts are not refreshed after an error.
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("1"));
}

// A disk that fills while a picture is added is said in Chinese, with the folder that needs room,
// not in the engine's English. The engine's limit on the file's pages fails a write just as a full
// disk does (SQLITE_FULL); no small disk can be mounted without root.
TEST_F(AddingTest, AFullDiskIsSaidWithTheFolder) {
    // 2 << 20 is 2,097,152 bytes, far more than a library file allowed no further page can take.
    const QString file = source(QStringLiteral("big.jpg"), QByteArray(2 << 20, 'x'));
    TForm1 &window = openWindow();
    db::Connection &connection = window.library()->connection();
    db::Statement pages = connection.prepare("PRAGMA page_count");
    ASSERT_TRUE(pages.step());
    // Caps the file at the pages it has now, so the first insert that needs more fails.
    const QByteArray limit = "PRAGMA max_page_count = " + QByteArray::number(pages.integer(0)) + ";";
    connection.exec(limit.constData());
    select(QStringLiteral("Target"));
    dialogs->files.push_back({file});
    window.AddPicMenuClick();
    ASSERT_TRUE(workDone());
    ASSERT_FALSE(dialogs->messages().isEmpty());
    const QString said = dialogs->messages().last();
    EXPECT_TRUE(said.contains(QStringLiteral("磁盘已满"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(QFileInfo(folder.libraryPath()).absolutePath())))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("disk is full")));
    EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Error);
    // The failed write leaves no row behind.
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(AddingTest, DropNeedsASelection) {
    TForm1 &window = openWindow();
    window.DropFiles({source(QStringLiteral("a.jpg"))});
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("必须先选择一个目录,以便添加曲谱图片!")});
    // A drop without a selection gets a warning in words of its own, not the error the import
    // gives.
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(AddingTest, DroppedPicturesGoLastIntoTheFolderUnsorted) {
    library.picture(targetId, QStringLiteral("zzz existing"), QStringLiteral(".jpg"), "x");
    const QString folderNamedLikeAPicture = sources.filePath(QStringLiteral("folder.jpg"));
    // This directory is named like a picture and is dropped twice; it is passed over without a
    // message.
    QDir().mkpath(folderNamedLikeAPicture);
    source(QStringLiteral("folder.jpg/inside.jpg"));
    const QStringList dropped{source(QStringLiteral("b.JPG")), source(QStringLiteral("a.Bmp")),
                              source(QStringLiteral("c.jpeg")), folderNamedLikeAPicture,
                              sources.filePath(QStringLiteral("folder.jpg"))};
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));

    window.DropFiles(dropped);
    ASSERT_TRUE(workDone());

    EXPECT_TRUE(dialogs->calls.empty());
    // Dropped pictures follow "zzz existing" in the order dropped, unsorted; c.jpeg is not taken.
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))),
              (QStringList{QStringLiteral("zzz existing"), QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(noteOf(asNode(catalogueEntry(QStringLiteral("a")))->nodeId()), dropped[1]);
    EXPECT_EQ(window.StatusBar1->panelText(4), QStringLiteral("4"));
}

TEST_F(AddingTest, DropBesideARootPictureAddsAtTheRoot) {
    TForm1 &window = openWindow();
    select(QStringLiteral("root picture"));
    window.DropFiles({source(QStringLiteral("loose.jpg"))});
    ASSERT_TRUE(workDone());
    EXPECT_NE(window.TreeView1->findItems(QStringLiteral("loose"), Qt::MatchExactly).value(0), nullptr);
}

TEST_F(AddingTest, FilesDroppedFromTheFileManagerArriveAfterTheDrop) {
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(source(QStringLiteral("dropped.jpg")))});
    // Dropped onto the catalogue tree, the files still reach the window.
    QWidget *target = window.TreeView1->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The file manager waits for the drop event: nothing is read or shown inside it.
    EXPECT_EQ(rowCount(), 3);
    EXPECT_TRUE(window.findChildren<TAviForm *>().isEmpty());

    // Only once the queued events run does the work of the drop start.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.busy().running());
    ASSERT_TRUE(workDone());

    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))), QStringList{QStringLiteral("dropped")});
    EXPECT_EQ(rowCount(), 4);
}

// What the progress dialog shows while each of the three operations adds its first picture.
TEST_F(AddingTest, EachOperationCaptionsItsProgressDialog) {
    const struct {
        const char *operation;
        QString caption;
        std::function<void(TForm1 &, const QString &file)> run;
    } cases[] = {
        {"add", QStringLiteral("正在添加曲谱,请等待..."),
         [this](TForm1 &window, const QString &file) {
             dialogs->files.push_back({file});
             window.AddPicMenuClick();
         }},
        {"import", QStringLiteral("正在导入曲谱,请等待..."),
         [this](TForm1 &window, const QString &file) {
             // The import is pointed at the file's own directory.
             dialogs->directories.push_back(QFileInfo(file).path());
             window.InFolderMenuClick();
         }},
        {"drop", QStringLiteral("正在添加曲谱,请等待..."),
         [](TForm1 &window, const QString &file) { window.DropFiles(QStringList{file}); }},
    };
    TForm1 &window = openWindow();
    for (const auto &c : cases) {
        // Each operation gets a directory of its own, so the import finds just this one picture.
        const QString file = source(QStringLiteral("%1/score.jpg").arg(QLatin1String(c.operation)));
        select(QStringLiteral("Target"));
        QStringList seen;
        const QMetaObject::Connection watch =
            QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
                // At each row inserted, records the title of every visible progress dialog and "1"
                // when its label shows and its button can be pressed.
                for (TAviForm *progress : window.findChildren<TAviForm *>())
                    if (progress->isVisible())
                        seen << progress->windowTitle()
                             << QString::number(progress->Label1->isVisible() &&
                                                progress->Button1->isEnabled());
            });
        c.run(window, file);
        ASSERT_TRUE(workDone()) << c.operation;
        // The lambda holds seen by reference; left connected, a later case's insert would write to
        // a list that no longer exists.
        QObject::disconnect(watch);
        ASSERT_FALSE(seen.isEmpty()) << c.operation;
        // Only the first pair, taken at the first row inserted, is compared.
        EXPECT_EQ(seen.mid(0, 2), (QStringList{c.caption, QStringLiteral("1")})) << c.operation;
    }
}

TEST_F(AddingTest, F2AndDeleteWithNothingSelectedDoNothing) {
    TForm1 &window = openWindow();
    window.TreeView1->setCurrentItem(nullptr);
    window.TreeView1->clearSelection();
    // Sent to the tree while it has no current item; neither key asks anything or deletes a row.
    for (const int key : {Qt::Key_F2, Qt::Key_Delete}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window.TreeView1, &press);
    }
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(window.TreeView1->topLevelItemCount(), 3);
}

// Sends a drag of the file's URL and its drop to a widget; answers whether both were accepted.
bool dropOn(QWidget *widget, const QUrl &url) {
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    // True only when both the enter and the drop were accepted.
    return enter.isAccepted() && drop.isAccepted();
}

// Holds every work on its worker until release is set.
void holdWorkUntil(const std::atomic<bool> &release) {
    // release is held by reference, so it must outlive every work started while this step is set.
    BusyState::setWorkerStepForTests([&release](const BusyWork &) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

// While work runs (a picture being added, held on its worker), a drop anywhere in the window is
// refused, and nothing of it is added once the work is over.
TEST_F(AddingTest, NoDropIsTakenWhileWorkRuns) {
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    const QUrl file = QUrl::fromLocalFile(source(QStringLiteral("late.jpg")));
    std::atomic<bool> release = false;
    holdWorkUntil(release);
    dialogs->files.push_back({source(QStringLiteral("first.jpg"), encodedPicture({2, 2}, "JPG"))});
    window.AddPicMenuClick();
    ASSERT_TRUE(window.busy().running());
    // The picture area, the tree and the window itself all refuse the drop.
    EXPECT_FALSE(dropOn(window.ScrollBox1->viewport(), file));
    EXPECT_FALSE(dropOn(window.TreeView1->viewport(), file));
    EXPECT_FALSE(dropOn(&window, file));
    // Lets any queued drop handling run while the work is still held, so a late add would show in
    // the counts below.
    QCoreApplication::processEvents();
    release = true;
    ASSERT_TRUE(workDone());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.busy().running());
    EXPECT_EQ(rowCount(), 4);
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))), QStringList{QStringLiteral("first")});
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(AddingTest, ADropTakenBeforeWorkStartedWaitsForItsEnd) {
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    // The drop is accepted while idle, but its files arrive only after events run, and by then the
    // DropFiles work below holds the window.
    ASSERT_TRUE(
        dropOn(window.ScrollBox1->viewport(), QUrl::fromLocalFile(source(QStringLiteral("next.jpg")))));
    std::atomic<bool> release = false;
    holdWorkUntil(release);
    window.DropFiles(QStringList{source(QStringLiteral("first.jpg"))});
    QCoreApplication::processEvents();
    // Neither file is in while the work is held.
    EXPECT_EQ(rowCount(), 3);
    release = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window.busy().running() && catalogueEntry(QStringLiteral("next")) != nullptr; }));
    // first.jpg's work ends before next.jpg's begins, so they come in that order and make five
    // rows.
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))),
              (QStringList{QStringLiteral("first"), QStringLiteral("next")}));
    EXPECT_EQ(rowCount(), 5);
}

// A pipe or a device with a score's name, dropped or in an imported tree, is passed over without
// hanging; the rest is added, and every file passed over is listed with its reason at the end.
TEST_F(AddingTest, SpecialFilesArePassedOverAndListedAtTheEnd) {
    const QString good = source(QStringLiteral("Tree/good.jpg"));
    const QString pipe = sources.filePath(QStringLiteral("Tree/pipe.jpg"));
    // A named pipe with a picture's name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = sources.filePath(QStringLiteral("Tree/x.jpg"));
    // A link to /dev/zero; like the pipe, it is listed as not a regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    TForm1 &window = openWindow();
    select(QStringLiteral("Target"));
    const QString skippedHeading = QStringLiteral("有 %1 个文件不是普通文件或太大, 已跳过:");

    window.DropFiles(QStringList{pipe, good, zero});
    ASSERT_TRUE(workDone());
    // The drop gives one warning naming both files, in the order they were dropped.
    EXPECT_EQ(dialogs->messages(),
              QStringList{skippedHeading.arg(2) +
                          QStringLiteral("\n%1 (不是普通文件)\n%2 (不是普通文件)").arg(pipe, zero)});
    EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))), QStringList{QStringLiteral("good")});

    dialogs->calls.clear();
    select(QStringLiteral("Target"));
    dialogs->directories.push_back(sources.filePath(QStringLiteral("Tree")));
    window.InFolderMenu->trigger();
    ASSERT_TRUE(workDone());
    // The import's message naming the directory comes first, then the list.
    ASSERT_EQ(dialogs->messages().size(), 2);
    const QString listed = dialogs->messages()[1];
    EXPECT_TRUE(listed.startsWith(skippedHeading.arg(2))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(pipe + QStringLiteral(" (不是普通文件)"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(zero + QStringLiteral(" (不是普通文件)"))) << listed.toStdString();
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Tree"))), QStringList{QStringLiteral("good")});
    // The drop added good; the import added Tree and its own good.
    EXPECT_EQ(rowCount(), 3 + 1 + 2);
    EXPECT_TRUE(progressDialogGone());
}

// Names from a Windows archive: GBK is read and stored decoded; a name no encoding fits is named
// in a warning at the end, never left out in silence.
TEST_F(AddingTest, NamesThatAreNotUtf8AreAddedDecodedOrReported) {
    const QByteArray directory = QFile::encodeName(sources.filePath(QStringLiteral("Archive")));
    ::mkdir(QFile::encodeName(sources.path()).constData(), 0700);
    ::mkdir(directory.constData(), 0700);
    const auto write = [](const QByteArray &path, const QByteArray &bytes) {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.constData(), "wb"),
                                                                &std::fclose);
        // Written through the C library, so the name's bytes reach the disk as they stand rather
        // than through QFile's name encoding.
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file.get());
    };
    write(directory + "/\xb8\xe8.jpg", "gbk song"); // 歌.jpg
    write(directory + "/\xff\xfe.jpg", "no encoding fits");
    const QString shown = sources.filePath(QStringLiteral("Archive"));
    const QString warning =
        QStringLiteral("有 1 个文件或目录的名字无法识别, 没有加入曲谱库:\n%1/\\xFF\\xFE.jpg").arg(shown);
    TForm1 &window = openWindow();

    select(QStringLiteral("Target"));
    dialogs->directories.push_back(shown);
    window.InFolderMenuClick();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Archive"))), QStringList{QStringLiteral("歌")});
    EXPECT_EQ(dialogs->messages().value(1), warning);
    EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Warning);

    select(QStringLiteral("Target"));
    // The raw bytes go percent-encoded into the URL, so each drop carries a name that no UTF-8
    // text would give.
    for (const QByteArray &name : {QByteArray("%B8%E8.jpg"), QByteArray("%FF%FE.jpg")})
        ASSERT_TRUE(
            dropOn(&window, QUrl::fromEncoded("file://" + directory.toPercentEncoding("/") + "/" + name)));
    // The second drop waits for the first one's work, then reports the name it cannot read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->messages().size() == 3; }));
    ASSERT_TRUE(workDone());
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))),
              (QStringList{QStringLiteral("Archive"), QStringLiteral("歌")}));
    // The note holds the full path with the decoded name.
    EXPECT_EQ(noteOf(asNode(catalogueEntry(QStringLiteral("Target"))->child(1))->nodeId()),
              shown + QStringLiteral("/歌.jpg"));
    // The first drop shows no message; after the import's two, the only one is the warning.
    EXPECT_EQ(dialogs->messages().mid(2), QStringList{warning});
}

TEST(ProgressDialogTest, EscapeCancelsWithoutClosing) {
    TAviForm progress;
    progress.show();
    QTest::keyClick(&progress, Qt::Key_Escape);
    // Escape sets Cancelled but the dialog stays; close() does not hide it, and it has no close
    // button.
    EXPECT_TRUE(progress.Cancelled);
    EXPECT_TRUE(progress.isVisible());
    progress.close();
    EXPECT_TRUE(progress.isVisible());
    EXPECT_FALSE(progress.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(progress.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(progress.isModal());
}

// Work shows the catalogue disabled, which lets the keyboard focus go; once it ends the focus is
// back in the tree, and keys walk the catalogue and rename as before.
TEST_F(AddingTest, TheKeyboardFocusComesBackWhenWorkEnds) {
    TForm1 &window = openWindow();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTreeWidget *tree = window.TreeView1;
    QTreeWidgetItem *target = catalogueEntry(QStringLiteral("Target"));
    // Clicking the item gives the tree the focus and selects Target.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(target).center());
    ASSERT_EQ(QApplication::focusWidget(), tree);
    ASSERT_EQ(selectedNode(tree), target);

    std::atomic<bool> release = false;
    holdWorkUntil(release);
    window.DropFiles(QStringList{source(QStringLiteral("a.jpg"))});
    ASSERT_TRUE(window.busy().running());
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_FALSE(tree->hasFocus());
    release = true;
    ASSERT_TRUE(workDone());
    // Clears the held step, which refers to the local release, before any later work could start.
    BusyState::setWorkerStepForTests({});

    // The progress dialog has gone; the window is in front again, its focus where it was.
    if (!window.isActiveWindow()) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    EXPECT_EQ(QApplication::focusWidget(), tree);
    // Keys go to the window's handle, so they reach whichever widget holds the focus.
    QTest::keyClick(window.windowHandle(), Qt::Key_Down);
    EXPECT_NE(tree->currentItem(), target);
    ASSERT_NE(selectedNode(tree), nullptr);
    // The rename prompt is answered with nothing, as if the user cancelled it.
    dialogs->inputs.push_back(std::nullopt);
    QTest::keyClick(window.windowHandle(), Qt::Key_F2);
    ASSERT_FALSE(dialogs->calls.empty());
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("input"));
    EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("重命名"));
}

} // namespace
