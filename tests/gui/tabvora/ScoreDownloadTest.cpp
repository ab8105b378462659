// Downloading catalogue entries by double-clicking the result grid and collecting the picture, from
// a real HTTP server on 127.0.0.1 serving a folder of files.
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "ProgressDialog.h"
#include "ResultGrid.h"
#include "TestHttpServer.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A picture whose JPEG takes megabytes, so that even over the loopback the transfer has steps.
QByteArray noisyJpeg() {
    // Random pixels compress poorly, so even at quality 100 the JPEG stays large.
    QImage image(1600, 1200, QImage::Format_RGB32);
    // The fixed seed makes the picture, and so its bytes, the same on every run.
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, noise.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

// Both sides of a picture comparison go through RGB32, so whatever format a decoder picks does not
// matter.
QImage decoded(const QByteArray &bytes) {
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
}

// Holds one row of PData as collectedRows reads it; the -1 defaults mark fields that were never
// read.
struct LibraryRow {
    int PID = -1;
    QString FName, Ext, Note;
    QByteArray Pic;
    int Folder = -1;
};

class ScoreDownloadTest : public MainWindowFixture {
protected:
    // Each entry becomes one catalogue row: name, format and address. A file is written under
    // served/gtso/ at that address only when the entry has bytes. gone, huge, dropped and drip
    // therefore have no file, and the tests below expect an unreachable file for gone and errors
    // or slow transfers for the other three. The jpeg and archive members are already set when
    // this table is built, because members are initialised before SetUp runs.
    void SetUp() override {
        const struct {
            const char *name, *format, *address;
            QByteArray bytes;
        } entries[] = {
            {"晴天", "jpg", "2009/晴天.jpg", jpeg},
            {"夜曲", "gif", "a b/yequ.gif", tinyGif()},
            {"score", "rar", "score.rar", archive},
            {"zipped", "zip", "z.zip", archive},
            {"sheet", "pdf", "sheet.pdf", archive},
            {"broken", "jpg", "broken.jpg", QByteArray("not a picture")},
            {"gone", "jpg", "gone.jpg", {}},
            {"huge", "jpg", "huge", {}},
            {"dropped", "jpg", "dropped", {}},
            {"drip", "jpg", "drip", {}},
        };
        // The catalogue is filled before the window opens and searches it.
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        for (const auto &entry : entries) {
            catalogue.prepare("INSERT INTO gtpdonw VALUES(?1, ?2, ?3)")
                .bind(1, QString::fromUtf8(entry.name))
                .bind(2, QString::fromUtf8(entry.format))
                .bind(3, QString::fromUtf8(entry.address))
                .run();
            if (!entry.bytes.isEmpty())
                folder.writeFile(served.filePath(QStringLiteral("gtso/") + QString::fromUtf8(entry.address)),
                                 entry.bytes);
        }
        // The server serves served.path(). The environment variable points the program at it and
        // must be set before openWindow and the first search.
        server = std::make_unique<TestHttpServer>(served.path().toStdString());
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(server->address()));
        // One library score, with its note, gives TreeView1 an item to select before the search.
        LibraryBuilder(folder.libraryPath())
            .picture(0, QStringLiteral("练习曲"), QStringLiteral(".jpg"), encodedPicture({40, 30}, "JPG"),
                     QStringLiteral("练习曲的注解"));
        openWindow();
        form->show();
        // A score of the library is on screen when the search starts.
        form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0));
        // The search starts from the button and runs as background work. workDone waits for it,
        // and clearing the recorded calls leaves each test only its own dialogs.
        form->Edit3->setText(QStringLiteral("%%"));
        form->SpeedButton11->click();
        ASSERT_TRUE(workDone());
        dialogs->calls.clear();
    }
    // Unsetting the variable keeps a later test from reaching a server that no longer exists.
    void TearDown() override { qunsetenv("TABVORA_SERVER"); }

    // A double-click on the entry's row, as the mouse gives it; the download waited for unless told.
    void download(const QString &songName, bool wait = true) {
        const QModelIndex found = gridCell(form->DBGrid2, songName);
        // A failing ASSERT returns only from this helper; the calling test then goes on with its
        // own checks.
        ASSERT_TRUE(found.isValid()) << songName.toStdString();
        doubleClickCell(form->DBGrid2, found);
        // Without waiting, the caller can act on the progress dialog while the transfer runs.
        if (wait) {
            ASSERT_TRUE(workDone());
        }
    }

    // "收藏" pressed, its write waited for.
    void collect() {
        form->Button2->click();
        ASSERT_TRUE(workDone());
    }

    std::vector<LibraryRow> collectedRows() {
        // A fresh connection reads whatever the program has written so far. The Note filter keeps
        // only collected scores, and ORDER BY ID lists them in the order they were stored.
        LibraryBuilder library(folder.libraryPath());
        db::Statement read = library.connection().prepare(
            "SELECT PID, FName, Ext, Note, Pic, Folder FROM PData WHERE Note = '曲谱收藏' ORDER BY ID");
        std::vector<LibraryRow> rows;
        while (read.step())
            rows.push_back({int(read.integer(0)), read.text(1), read.text(2), read.text(3), read.blob(4),
                            int(read.integer(5))});
        return rows;
    }

    const QByteArray jpeg = noisyJpeg();
    // The archive is 300 × 1024 bytes, large enough to show real transfer progress.
    const QByteArray archive = QByteArray::fromStdString(TestHttpServer::knownBytes(300 * 1024));
    QTemporaryDir served;
    QTemporaryDir saved;
    // server is declared after served, so it is destroyed before the directory it serves is
    // removed.
    std::unique_ptr<TestHttpServer> server;
};

TEST_F(ScoreDownloadTest, APictureIsShownThenCollectedWithItsOwnBytes) {
    form->Edit4->setText(QStringLiteral("Edit4"));
    QList<int> positions;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int value) { positions << value; });

    // The search in SetUp has already made requests, so they are counted first and subtracted.
    const int searchRequests = server->requestCount();
    download(QStringLiteral("晴天"));
    // One request fetches the file, and names the program.
    EXPECT_EQ(server->requestCount() - searchRequests, 1);
    EXPECT_EQ(server->requestCount("/gtso/2009/晴天.jpg"), 1);
    EXPECT_EQ(server->lastUserAgent("/gtso/2009/晴天.jpg"), "Tabvora/4.0 (Linux)");
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("连接下载曲谱成功")});
    EXPECT_EQ(form->Image1->picture().convertToFormat(QImage::Format_RGB32), decoded(jpeg));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("jpg"));
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("晴天"));
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_FALSE(form->imageMenuSwitch);
    EXPECT_FALSE(form->ProgressBar1->isVisible());
    // The bar ran from the announced length up to it.
    EXPECT_EQ(form->ProgressBar1->maximum(), jpeg.size());
    ASSERT_GT(positions.size(), 2);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), jpeg.size());

    // A second download moves the bar from the start again.
    positions.clear();
    download(QStringLiteral("晴天"));
    ASSERT_GT(positions.size(), 2);
    // The second position is below the full length, so the bar did not stay at the end left by the
    // first download.
    EXPECT_LT(positions[1], jpeg.size());

    // The picture is no node: the note of the score shown before is not offered for it.
    dialogs->calls.clear();
    // Both actions are triggered, and no dialog appears. The downloaded picture is not a catalogue
    // node, so neither action works on the library score shown before it.
    form->NoteMenu->trigger();
    form->ModifyPicMenu->trigger();
    EXPECT_TRUE(dialogs->calls.empty());

    collect();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("曲谱已添加到收藏夹！"));
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
    const std::vector<LibraryRow> rows = collectedRows();
    ASSERT_EQ(rows.size(), 1u);
    // PID and Folder 0 place the collected score at the top level.
    EXPECT_EQ(rows[0].PID, 0);
    EXPECT_EQ(rows[0].Folder, 0);
    EXPECT_EQ(rows[0].FName, QStringLiteral("晴天"));
    EXPECT_EQ(rows[0].Ext, QStringLiteral(".jpg"));
    EXPECT_EQ(rows[0].Pic, jpeg) << "the stored bytes are the downloaded file's";

    // After collecting, the view is back on TreeTab and Button2 is off. The new item appears
    // exactly once, nothing is selected, and the picture area is empty.
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TreeTab);
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_EQ(form->TreeView1->findItems(QStringLiteral("晴天"), Qt::MatchExactly).size(), 1);
    EXPECT_EQ(form->TreeView1->currentItem(), nullptr);
    EXPECT_FALSE(form->Image1->hasPicture());
}

TEST_F(ScoreDownloadTest, AGifIsCollectedWithTheQuestionIcon) {
    download(QStringLiteral("夜曲"));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("gif"));
    // The GIF decodes to 1×1, and collecting it uses the Question icon where the JPEG used
    // Information.
    EXPECT_EQ(form->Image1->picture().size(), QSize(1, 1));
    dialogs->calls.clear();
    collect();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Question);
    const std::vector<LibraryRow> rows = collectedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Ext, QStringLiteral(".gif"));
    EXPECT_EQ(rows[0].Pic, tinyGif());
}

TEST_F(ScoreDownloadTest, AnArchiveIsSavedUnderTheNameWithItsExtensionAppended) {
    // typed is the name returned by the save dialog, and written is the file expected on disk. The
    // extension is appended even when the typed name already ends in it: score.rar becomes
    // score.rar.rar, and mine becomes mine.zip.
    const struct {
        const char *entry, *typed, *written;
    } cases[] = {
        {"score", "score.rar", "score.rar.rar"},
        {"zipped", "mine", "mine.zip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        dialogs->calls.clear();
        const QString typed = saved.filePath(QString::fromUtf8(c.typed));
        // savedNames queues the answer that the next save dialog will give.
        dialogs->savedNames.push_back(typed);
        download(QString::fromUtf8(c.entry));
        EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("连接下载曲谱成功")});
        ASSERT_EQ(dialogs->calls.back().kind, QStringLiteral("save"));
        EXPECT_EQ(dialogs->calls.back().text, QStringLiteral("压缩文件 (*.rar;*.zip)|*.rar;*.zip"));
        QFile written(saved.filePath(QString::fromUtf8(c.written)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), archive);
        // Hidden files are included, so the check finds any extra file, not just visible ones.
        EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QString::fromUtf8(c.written)});
        EXPECT_EQ(form->Edit5->text(), QString::fromUtf8(c.entry));
        // The file is removed so the next case's directory check sees only its own file.
        written.remove();
    }

    // Cancelling the dialog writes nothing.
    dialogs->savedNames.push_back(QString());
    download(QStringLiteral("score"));
    EXPECT_TRUE(QDir(saved.path()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(ScoreDownloadTest, CollectingAfterAnArchiveStoresThePictureStillShownUnderItsOwnName) {
    download(QStringLiteral("晴天"));
    dialogs->savedNames.push_back(QString());
    // Cancelling the archive's save leaves the earlier picture on screen, so collecting still
    // stores that picture under its own name.
    download(QStringLiteral("score"));
    collect();
    const std::vector<LibraryRow> rows = collectedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FName, QStringLiteral("晴天"));
    EXPECT_EQ(rows[0].Pic, jpeg);
}

// "收藏" takes the downloaded picture only while it is the one on screen: not again once the picture
// area has been emptied, and never the bytes of an earlier download under the name of a library
// score shown since.
TEST_F(ScoreDownloadTest, CollectingTakesOnlyTheDownloadedPictureOnScreen) {
    // A failing ASSERT inside this lambda returns only from the lambda.
    const auto searchAgain = [this] {
        form->Edit3->setText(QStringLiteral("%%"));
        QTest::mouseClick(form->SpeedButton11, Qt::LeftButton);
        ASSERT_TRUE(workDone());
    };
    download(QStringLiteral("晴天"));
    collect();
    ASSERT_EQ(collectedRows().size(), 1u);
    // The catalogue page came back with nothing selected: the picture area is empty.
    searchAgain();
    ASSERT_FALSE(form->Image1->hasPicture());
    dialogs->calls.clear();
    collect();
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(collectedRows().size(), 1u) << "the picture no longer shown was stored again";

    searchAgain();
    download(QStringLiteral("夜曲"));
    // The library's score, clicked in the catalogue, takes the picture area.
    form->VFmenuClick();
    QTreeWidgetItem *practice = catalogueEntry(QStringLiteral("练习曲"));
    ASSERT_NE(practice, nullptr);
    form->TreeView1->scrollToItem(practice);
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      form->TreeView1->visualItemRect(practice).center());
    ASSERT_EQ(form->Image1->picture().size(), QSize(40, 30));
    // Searching again empties the picture area. The bytes of 夜曲 are then not collected under the
    // library score's name, and only the first row remains.
    searchAgain();
    dialogs->calls.clear();
    collect();
    EXPECT_TRUE(dialogs->calls.empty());
    const std::vector<LibraryRow> rows = collectedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FName, QStringLiteral("晴天"));
}

TEST_F(ScoreDownloadTest, CollectingBeforeAnyPictureAddsNothingButGoesBackToTheCatalogue) {
    // Collecting with no download adds no row and shows no dialog, but still returns to the
    // catalogue.
    collect();
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_TRUE(collectedRows().empty());
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TreeTab);
    EXPECT_FALSE(form->Button2->isEnabled());
}

TEST_F(ScoreDownloadTest, OtherFormatsAreFetchedAndLeftAlone) {
    // A pdf is fetched once and opens no dialog. The library score stays on screen, and Edit5
    // takes the new name.
    download(QStringLiteral("sheet"));
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(server->requestCount("/gtso/sheet.pdf"), 1);
    EXPECT_EQ(form->Image1->picture().size(), QSize(40, 30)) << "the score on screen stays";
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("sheet"));
    EXPECT_TRUE(form->Button2->isEnabled());
}

TEST_F(ScoreDownloadTest, AnUnreachableFileIsReportedAndNamed) {
    // The request is made once, the error is reported, and Edit5 still takes the name.
    download(QStringLiteral("gone"));
    EXPECT_EQ(server->requestCount("/gtso/gone.jpg"), 1);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("连接下载曲谱出错")});
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("消息"));
    EXPECT_FALSE(form->ProgressBar1->isVisible());
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("gone"));
    EXPECT_TRUE(form->Button2->isEnabled());
}

TEST_F(ScoreDownloadTest, FailedTransfersAndBrokenPicturesAreErrorsThatChangeNothing) {
    const struct {
        const char *entry;
        const char *errorHas;
    } cases[] = {
        {"broken", "JPG"},
        {"huge", "64 MB"},
        {"dropped", "下载曲谱出错"},
    };
    // The 夜曲 download sets the state that each failing case must leave unchanged. Button2 is
    // switched off for each case, so any case that switched it back on would show.
    download(QStringLiteral("夜曲"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        dialogs->calls.clear();
        form->Button2->setEnabled(false);
        download(QString::fromUtf8(c.entry));
        ASSERT_EQ(dialogs->calls.size(), 1u);
        EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
        // Each case is identified by a fragment of its error text, not by the whole message.
        EXPECT_TRUE(dialogs->calls[0].text.contains(QString::fromUtf8(c.errorHas)))
            << dialogs->calls[0].text.toStdString();
        EXPECT_EQ(form->Edit4->text(), QStringLiteral("gif"));
        EXPECT_EQ(form->Edit5->text(), QStringLiteral("夜曲"));
        EXPECT_FALSE(form->Button2->isEnabled());
        EXPECT_FALSE(form->ProgressBar1->isVisible());
        EXPECT_EQ(form->Image1->picture().size(), QSize(1, 1));
    }
    EXPECT_TRUE(collectedRows().empty());
}

// A score served a byte every 50 ms (Content-Length 100,000) would take over an hour. The progress
// dialog's "取消", clicked as the user would, ends it; so does the low-speed limit (its window made
// short here). Neither shows, saves or offers anything for collecting.
TEST_F(ScoreDownloadTest, ADripIsCancelledFromItsProgressOrEndedByTheLowSpeedLimit) {
    download(QStringLiteral("夜曲"));
    dialogs->calls.clear();
    form->Button2->setEnabled(false);

    // This download is not waited for, so the test can watch its progress dialog.
    download(QStringLiteral("drip"), false);
    // The dialog names the score and counts what has come of the announced 98 KB.
    TAviForm *progress = nullptr;
    // QTest::qWaitFor polls until the dialog exists and its label shows the first kilobyte
    // received, or until its default timeout of 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        progress = form->busy().progress();
        return progress && progress->Label1->text() == QStringLiteral("正在下载 drip\n1 / 98 KB");
    })) << (progress ? progress->Label1->text().toStdString() : "no progress dialog");
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("正在下载曲谱,请等待..."));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->Button1->isEnabled());
    EXPECT_TRUE(form->ProgressBar1->isVisible());
    // The bar's maximum is the length the server announces for the drip.
    EXPECT_EQ(form->ProgressBar1->maximum(), int(TestHttpServer::dripAnnounced));
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(progress->Button1, Qt::LeftButton);
    ASSERT_TRUE(workDone());
    // The work must end within 5 seconds of the click, far sooner than the drip would take to
    // finish.
    EXPECT_LT(sinceClick.elapsed(), 5000) << "the transfer went on after the cancel";
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("已取消下载曲谱，未保存任何内容。")});
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("消息"));

    // The same checks follow both endings: the earlier 夜曲 state is intact and nothing is offered
    // for collecting.
    const auto expectNothingTaken = [this](const char *what) {
        EXPECT_FALSE(form->ProgressBar1->isVisible()) << what;
        EXPECT_EQ(form->busy().progress(), nullptr) << what;
        EXPECT_EQ(form->Edit4->text(), QStringLiteral("gif")) << what;
        EXPECT_EQ(form->Edit5->text(), QStringLiteral("夜曲")) << what;
        EXPECT_FALSE(form->Button2->isEnabled()) << what;
        EXPECT_EQ(form->Image1->picture().size(), QSize(1, 1)) << what;
    };
    expectNothingTaken("cancelled");

    dialogs->calls.clear();
    // With an 800 ms window, the low-speed limit stops the transfer quickly. The message reports
    // that window as 0.8 seconds.
    form->scoreDownloadLimits.speedWindow = std::chrono::milliseconds(800);
    download(QStringLiteral("drip"));
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(dialogs->calls[0].text.contains(
        QStringLiteral("下载曲谱出错: 下载速度过慢（0.8 秒内平均每秒不到 1 KB），已停止下载。")))
        << dialogs->calls[0].text.toStdString();
    expectNothingTaken("too slow");
    EXPECT_TRUE(collectedRows().empty());
}

// A catalogue served by someone else may hold any bytes in a name: the grid shows, and "收藏" stores,
// the name up to its NUL, without control characters.
TEST_F(ScoreDownloadTest, ANameFromTheCatalogueEndsAtItsNulBeforeItIsStored) {
    {
        // The braces close this connection before the searches below read the catalogue.
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        catalogue.prepare("INSERT INTO gtpdonw VALUES(?1, 'jpg', 'nul.jpg')")
            .bind(1, QStringLiteral("nul") + QChar(0) + QStringLiteral("/../x"))
            .run();
        catalogue.prepare("INSERT INTO gtpdonw VALUES(?1, 'jpg', 'nul.jpg')")
            .bind(1, QStringLiteral("line\nbreak\x1b[2J"))
            .run();
    }
    folder.writeFile(served.filePath(QStringLiteral("gtso/nul.jpg")), jpeg);
    // The expected names are the first name cut at its NUL and the second with its control
    // characters removed.
    for (const QString &name : {QStringLiteral("nul"), QStringLiteral("linebreak[2J")}) {
        SCOPED_TRACE(name.toStdString());
        form->Edit3->setText(QStringLiteral("%%"));
        form->SpeedButton11->click();
        ASSERT_TRUE(workDone());
        download(name);
        EXPECT_EQ(form->Edit5->text(), name);
        collect();
    }
    LibraryBuilder library(folder.libraryPath());
    // Reading the stored names as hex shows their exact bytes, so a NUL or control character
    // cannot be hidden by a text comparison.
    db::Statement stored = library.connection().prepare(
        "SELECT hex(CAST(FName AS BLOB)) FROM PData WHERE Note = '曲谱收藏' ORDER BY ID");
    QStringList names;
    while (stored.step())
        names << QString::fromLatin1(QByteArray::fromHex(stored.text(0).toLatin1()));
    EXPECT_EQ(names, (QStringList{QStringLiteral("nul"), QStringLiteral("linebreak[2J")}));
}

// While "收藏" writes the picture on its worker (held there), the window takes nothing: a click on
// the greyed result grid reaches no parent (which would fold the left panel away), a double-click on
// the picture opens no full-screen browser, a drop is refused. Once the write is over, a drop adds
// its picture beside the collected one under an ID of its own, and nothing went wrong.
TEST_F(ScoreDownloadTest, NothingIsTakenWhileCollectingAndTheRowsKeepTheirOwnIds) {
    download(QStringLiteral("晴天"));
    const auto dropOn = [](QWidget *widget, const QString &file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        return enter.isAccepted() && drop.isAccepted();
    };
    const QString dropped = saved.filePath(QStringLiteral("dropped.jpg"));
    folder.writeFile(dropped, encodedPicture({4, 3}, "JPG"));
    // The flags are atomic because the worker thread sets and reads them while the test thread
    // waits.
    std::atomic<bool> held = false, release = false;
    // The hook runs on the worker, reports that it is held, and spins until it is released. This
    // keeps the write in progress for as long as the checks below need.
    BusyState::setWorkerStepForTests([&](const BusyWork &) {
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    dialogs->calls.clear();
    // The width is recorded first, so any click that reached a parent and folded the panel away
    // would show.
    const int leftWidth = form->leftPanelWidth();
    form->Button2->click();
    // The checks begin only once the worker is inside the hook, with the write in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }));

    ASSERT_FALSE(form->DBGrid2->isEnabled());
    const QPoint cell = form->DBGrid2->visualRect(form->DBGrid2->model()->index(0, 0)).center();
    QTest::mouseClick(form->DBGrid2->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(form->DBGrid2->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(form->Image1, Qt::LeftButton);
    // Both drops are refused: on the window itself and on the greyed grid.
    EXPECT_FALSE(dropOn(form.get(), dropped));
    EXPECT_FALSE(dropOn(form->DBGrid2->viewport(), dropped));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->leftPanelWidth(), leftWidth);
    EXPECT_TRUE(dialogs->calls.empty()) << "no browser, no message, no download";
    EXPECT_TRUE(form->busy().running());

    // After release, the write finishes and shows its single message.
    release = true;
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("曲谱已添加到收藏夹！")});
    // The collected score is selected before the drop, which adds its picture beside that score.
    form->TreeView1->setCurrentItem(
        form->TreeView1->findItems(QStringLiteral("晴天"), Qt::MatchExactly).value(0));
    ASSERT_TRUE(dropOn(form.get(), dropped));
    QCoreApplication::processEvents();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("曲谱已添加到收藏夹！")});
    LibraryBuilder library(folder.libraryPath());
    db::Statement rows = library.connection().prepare("SELECT ID, FName FROM PData ORDER BY ID");
    QStringList seen;
    while (rows.step())
        seen << QStringLiteral("%1 %2").arg(rows.integer(0)).arg(rows.text(1));
    // IDs 1, 2 and 3 in order show that each row kept an ID of its own.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1 练习曲"), QStringLiteral("2 晴天"),
                                 QStringLiteral("3 dropped")}));
    EXPECT_EQ(form->leftPanelWidth(), leftWidth);
}

} // namespace
