// The score view over files the tests make themselves (alphaTab's text format, a Guitar Pro 7 file
// written by alphaTab's own exporter in the page, a small MusicXML file), opened from the favourites
// with a real double-click and from the main window's menu; what the page drew is read back from its
// JavaScript.
#include "ScoreView.h"
#include "GtpFavourites.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "ScorePage.h"
#include "WebPageWait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QWebEngineView>

#include <sqlite3.h>

namespace {

// Two tracks of four bars, with the song's texts.
const QByteArray twoTracks = R"(\title "Morning Song"
\artist "The Testers"
\album "First Light"
\tempo 120
.
\track "Lead Guitar"
3.3.4 5.3.4 7.3.4 8.3.4 | 5.2.4 7.2.4 8.2.4 10.2.4 | 3.1.2 5.1.2 | 0.6.1 |
\track "Bass Line"
3.4.2 5.4.2 | 0.3.2 2.3.2 | 3.4.1 | 0.4.1 |
)";

// One part of three measures, each holding a single whole note; with divisions of 1, a duration of
// 4 fills a 4/4 bar, so the cases below expect 3 bars and one track named after the part-name.
const QByteArray smallMusicXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="3.1">
  <work><work-title>Little Tune</work-title></work>
  <identification><creator type="composer">Someone</creator></identification>
  <part-list><score-part id="P1"><part-name>Flute Part</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><key><fifths>0</fifths></key>
        <time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>
    </measure>
    <measure number="2">
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>
    </measure>
    <measure number="3">
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>4</duration><type>whole</type></note>
    </measure>
  </part>
</score-partwise>
)";

// Each test gets a program folder with the score page linked into it, opens ScoreView windows
// either directly or through the main window, and reads back what the page holds through state().
class ScoreViewTest : public MainWindowFixture {
protected:
    void SetUp() override {
        // Puts TMediaForm's shared unitState back to a default value before each test, so nothing
        // an earlier test in the same process set carries over into this one.
        TMediaForm::unitState() = {};
        // The page and alphaTab as the program folder holds them.
        QDir(folder.path()).mkpath(QStringLiteral("score"));
        // The page's files and the alphaTab folder are linked, not copied, into score/ under the
        // program folder, where the view looks for them.
        for (const QFileInfo &file : QDir(QStringLiteral(SCORE_PAGE_FOLDER)).entryInfoList(QDir::Files))
            QFile::link(file.absoluteFilePath(), folder.file(QStringLiteral("score/") + file.fileName()));
        QFile::link(QStringLiteral(ALPHATAB_FOLDER), folder.file(QStringLiteral("score/alphatab")));
    }
    void TearDown() override {
        // Views opened through the main window or the favourites are not held by a unique_ptr in
        // the test, so any ScoreView still a top-level window is deleted here and none leaks into
        // the next test.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<ScoreView *>(window))
                delete window;
    }

    static QJsonObject state(ScoreView &view) {
        // Until the page has defined window.tabvora the script yields null; a null QVariant
        // converts to an empty map, so callers see an empty object rather than an error.
        const QVariant value =
            runScript(view.ScoreBrowser->page(), QStringLiteral("window.tabvora ? tabvora.state() : null"));
        return QJsonObject::fromVariantMap(value.toMap());
    }
    static bool rendered(ScoreView &view) {
        // The wait ends early on either drawn bars or a failure; true only when it did not time
        // out and no failure was reported, so a failure arriving first gives false at once.
        return QTest::qWaitFor([&] { return view.renderedBars() > 0 || !view.failure().isEmpty(); },
                               pageLoadLimit) &&
               view.failure().isEmpty();
    }
    static bool failed(ScoreView &view) {
        // True as soon as the view reports any failure text; false only when pageLoadLimit runs
        // out first.
        return QTest::qWaitFor([&] { return !view.failure().isEmpty(); }, pageLoadLimit);
    }
    // The page's message once it shows one.
    static QString shownMessage(ScoreView &view) {
        QString message;
        const bool shown = QTest::qWaitFor(
            [&] {
                message = state(view).value(QStringLiteral("message")).toString();
                // A message starting with 正在 does not end the wait; polling goes on until a
                // different, non-empty message shows up.
                return !message.isEmpty() && !message.startsWith(QStringLiteral("正在"));
            },
            pageLoadLimit);
        // On timeout the last message read is dropped and an empty string is returned, which makes
        // the callers' contains() checks fail.
        return shown ? message : QString();
    }
    static QStringList trackNames(const QJsonObject &shown) {
        QStringList names;
        for (const QJsonValue &name : shown.value(QStringLiteral("tracks")).toArray())
            names << name.toString().simplified(); // MusicXML's part names come with no-break spaces
        return names;
    }
    static QList<ScoreView *> openViews() {
        // Only visible ScoreView windows count; callers take value(0), which is null when the list
        // is empty, so a wait on it simply keeps polling.
        QList<ScoreView *> views;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *view = qobject_cast<ScoreView *>(window); view && view->isVisible())
                views << view;
        return views;
    }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        // Returns the full path, so the result can be passed straight to ScoreView::open or queued
        // as a dialog answer.
        folder.writeFile(name, bytes);
        return folder.file(name);
    }

    // The two-track song as alphaTab's Guitar Pro 7 exporter writes it.
    QByteArray twoTracksAsGp7() {
        // The view is opened on the alphaTex song, and the unique_ptr closes it when the function
        // returns; exportGp7 hands back Base64 text, which is decoded into the file's bytes.
        std::unique_ptr<ScoreView> view(
            ScoreView::open(nullptr, writeFile(QStringLiteral("song.tex"), twoTracks)));
        if (!rendered(*view))
            return {};
        return QByteArray::fromBase64(
            runScript(view->ScoreBrowser->page(), QStringLiteral("tabvora.exportGp7()"))
                .toString()
                .toLatin1());
    }

    void storeFavourite(const char *name, const QString &extension, const QByteArray &bytes) {
        // Each call opens its own connection to the catalogue; the row goes into category '我的最爱'
        // with note 'test', and the favourites test then expects the rows at indices 0 and 1 in
        // insertion order.
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        catalogue
            .prepare("INSERT INTO Office(名称, 分类, 备注, 扩展名, blobMedia) VALUES(?1, '我的最爱', 'test', "
                     "?2, ?3)")
            .bind(1, QString::fromUtf8(name))
            .bind(2, extension)
            .bindBlob(3, bytes)
            .run();
    }
    int storedFavourites() {
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        // Counts every row of Office whatever its category, so a result of 0 shows that nothing at
        // all was stored.
        db::Statement count = catalogue.prepare("SELECT count(*) FROM Office");
        count.step();
        return int(count.integer(0));
    }

    static void doubleClickRow(TMediaForm &w, int row) {
        // A plain click comes first and selects the row, as a user's first click would, before the
        // double-click arrives at the same point.
        const QPoint at = w.DBGrid1->visualItemRect(w.DBGrid1->item(row, 0)).center();
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(ScoreViewTest, AnAlphaTexFileShowsItsSongBarsAndTracks) {
    std::unique_ptr<ScoreView> view(
        ScoreView::open(nullptr, writeFile(QStringLiteral("song.tex"), twoTracks)));
    ASSERT_TRUE(rendered(*view)) << view->failure().toStdString();
    const QJsonObject shown = state(*view);
    // Both tracks have four bars, so the song has four.
    EXPECT_EQ(shown.value(QStringLiteral("bars")).toInt(), 4);
    // Told once the first page is drawn, not only laid out.
    EXPECT_GT(shown.value(QStringLiteral("drawnWhenTold")).toInt(), 0);
    EXPECT_EQ(trackNames(shown), (QStringList{QStringLiteral("Lead Guitar"), QStringLiteral("Bass Line")}));
    EXPECT_EQ(shown.value(QStringLiteral("message")).toString(), QString());
    // The label joins \title, \artist and \album in that order.
    EXPECT_EQ(view->SongLabel->text(), QStringLiteral("Morning Song — The Testers — First Light"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("谱面 - Morning Song"));
    ASSERT_EQ(view->TrackList->count(), 2);
    // Only the first track starts ticked, so only it is drawn at first.
    EXPECT_EQ(view->TrackList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(view->TrackList->item(1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(view->isModal());
}

TEST_F(ScoreViewTest, FavouritesOpenInTheViewOnADoubleClickAndTheButton) {
    const QByteArray gp7 = twoTracksAsGp7();
    // Guitar Pro 7 files are zip archives, and a zip begins with "PK".
    ASSERT_TRUE(gp7.startsWith("PK")) << "alphaTab's exporter wrote no zip";
    storeFavourite("Morning", QStringLiteral(".gp"), gp7);
    storeFavourite("Tune", QStringLiteral(".musicxml"), smallMusicXml);
    // Row 0 is the .gp favourite and row 1 the MusicXML one; the MusicXML row is opened once by
    // double-click and once by selecting it and pressing ViewButton.
    const struct {
        int row;
        bool byButton;
        int bars;
        QStringList tracks;
    } cases[] = {
        {0, false, 4, {QStringLiteral("Lead Guitar"), QStringLiteral("Bass Line")}},
        {1, false, 3, {QStringLiteral("Flute Part")}},
        {1, true, 3, {QStringLiteral("Flute Part")}},
    };
    // As the main window shows the favourites: modal, over the whole program.
    TForm1 &main = openWindow();
    auto favourites = std::make_unique<TMediaForm>(&main);
    favourites->setWindowModality(Qt::ApplicationModal);
    favourites->show();
    // A score page is started as the favourites show, for the first view to take; each view's
    // closing starts another while they stay open.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(QTest::qWaitFor([] { return ScorePage::spare() != nullptr; }, pageLoadLimit));
        // A QPointer, so the page's deletion together with its view can be seen once the view is
        // deleted.
        const QPointer<ScorePage> spare = ScorePage::spare();
        // The spare page belongs to the favourites window until a view takes it.
        EXPECT_EQ(spare->parent(), favourites.get());
        if (c.byButton) {
            QTest::mouseClick(
                favourites->DBGrid1->viewport(), Qt::LeftButton, {},
                favourites->DBGrid1->visualItemRect(favourites->DBGrid1->item(c.row, 0)).center());
            ASSERT_TRUE(favourites->ViewButton->isEnabled());
            QTest::mouseClick(favourites->ViewButton, Qt::LeftButton);
        } else {
            doubleClickRow(*favourites, c.row);
        }
        ScoreView *view = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (view = openViews().value(0)) != nullptr; }, pageLoadLimit));
        // The view uses the very page that was kept ahead, and no other spare exists right after
        // it is taken.
        EXPECT_EQ(view->ScoreBrowser->page(), spare.data());
        EXPECT_EQ(ScorePage::spare(), nullptr);
        ASSERT_TRUE(rendered(*view)) << view->failure().toStdString();
        const QJsonObject shown = state(*view);
        EXPECT_EQ(shown.value(QStringLiteral("bars")).toInt(), c.bars);
        EXPECT_EQ(trackNames(shown), c.tracks);
        // Kept by the main window, never modal, and not kept from the user by the modal favourites:
        // a click reaches it.
        EXPECT_EQ(view->parentWidget(), &main);
        EXPECT_FALSE(view->isModal());
        // The count-in box is clicked only once the player is ready, the same gate the controls
        // test waits on before it touches any control.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->playerReady(); }, pageLoadLimit));
        // Through the window system, where a modal window's blocking applies.
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {},
                          view->CountInBox->mapTo(view, QPoint(8, view->CountInBox->height() / 2)));
        // The click went 8 pixels in from the box's left edge at half its height; the box being
        // ticked shows the application-modal favourites did not block the event.
        EXPECT_TRUE(view->CountInBox->isChecked());
        delete view;
        // Deleting the view destroys the page it took, so the pointer goes null, and the next pass
        // waits for a fresh spare.
        EXPECT_TRUE(spare.isNull());
    }
    // A view stays when the favourites close.
    doubleClickRow(*favourites, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openViews().isEmpty(); }, pageLoadLimit));
    const QPointer<ScoreView> kept = openViews().first();
    // Destroys the favourites window; processEvents then lets any deferred work run before the
    // checks.
    favourites.reset();
    QCoreApplication::processEvents();
    // No page is kept ahead once the favourites are gone, and none is started as the view closes.
    EXPECT_EQ(ScorePage::spare(), nullptr);
    // The view is parented to the main window, not to the favourites, so it outlives them.
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(rendered(*kept));
    delete kept.data();
    EXPECT_EQ(ScorePage::spare(), nullptr);
    // Nothing was handed to the desktop.
    for (const auto &call : dialogs->calls)
        EXPECT_NE(call.kind, QStringLiteral("document"));
}

TEST_F(ScoreViewTest, FilesThatCannotBeShownSayWhyInThePage) {
    QFile large(folder.file(QStringLiteral("large.gp5")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // A file one byte over the limit, so the size check rejects it before any reading.
    ASSERT_TRUE(large.resize(ScoreView::largestFile + 1));
    large.close();
    // A header of exactly 41 bytes that ends there, 4096 copies of one byte, a file over the size
    // limit and a path that does not exist.
    const struct {
        QString path;
        const char *says;
    } cases[] = {
        {writeFile(QStringLiteral("broken.gp5"), QByteArray("FICHIER GUITAR PRO v5.00 but nothing more", 41)),
         "无法打开这份曲谱"},
        {writeFile(QStringLiteral("noise.gp"), QByteArray(4096, '\x5a')), "无法打开这份曲谱"},
        {folder.file(QStringLiteral("large.gp5")), "超过 20 MB，不能打开"},
        {folder.file(QStringLiteral("missing.gp5")), "找不到曲谱文件“missing.gp5”"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::unique_ptr<ScoreView> view(ScoreView::open(nullptr, c.path));
        ASSERT_TRUE(failed(*view));
        // The same words must appear both in the view's failure text and in the message the page
        // shows.
        EXPECT_TRUE(view->failure().contains(QString::fromUtf8(c.says))) << view->failure().toStdString();
        const QString message = shownMessage(*view);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_EQ(view->renderedBars(), 0);
    }
}

TEST_F(ScoreViewTest, TheViewsControlsReachThePage) {
    std::unique_ptr<ScoreView> view(
        ScoreView::open(nullptr, writeFile(QStringLiteral("song.tex"), twoTracks)));
    ASSERT_TRUE(rendered(*view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playerReady(); }, pageLoadLimit));

    // A second track, ticked as a user does.
    QListWidget *tracks = view->TrackList;
    // A click 10 pixels in from the row's left edge, at its vertical middle, where the row's check
    // box sits.
    const QRect box = tracks->visualItemRect(tracks->item(1));
    QTest::mouseClick(tracks->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    ASSERT_EQ(tracks->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The page's list of shown tracks becomes tracks 0 and 1 once the tick reaches it.
            return state(*view).value(QStringLiteral("shown")).toArray() == QJsonArray{0, 1};
        },
        pageLoadLimit));

    // The speed box's 75 reaches the page as 0.75, the slider's 40 as 0.4 and the zoom box's 150
    // as 1.5.
    view->SpeedBox->setValue(75);
    view->LoopFromBox->setValue(2);
    view->LoopToBox->setValue(3);
    QTest::mouseClick(view->LoopBox, Qt::LeftButton);
    QTest::mouseClick(view->CountInBox, Qt::LeftButton);
    view->MetronomeSlider->setValue(40);
    view->ZoomBox->setValue(150);
    view->LayoutBox->setCurrentIndex(1);
    view->StaveBox->setCurrentIndex(1);
    QJsonObject shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = state(*view);
            // The staves count is polled as the sign that the changes have arrived; every other
            // value is then checked once, from that same snapshot.
            return shown.value(QStringLiteral("staves")).toInt() == 3;
        },
        pageLoadLimit));
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("speed")).toDouble(), 0.75);
    EXPECT_TRUE(shown.value(QStringLiteral("looping")).toBool());
    // Bars 2 and 3 of four 4/4 bars, at 960 ticks a quarter.
    EXPECT_EQ(shown.value(QStringLiteral("range")).toArray(), (QJsonArray{3840, 11520}));
    // The page's bar reads 2, the loop's first bar.
    EXPECT_EQ(shown.value(QStringLiteral("bar")).toInt(), 2);
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("countIn")).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("metronome")).toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("scale")).toDouble(), 1.5);
    EXPECT_EQ(shown.value(QStringLiteral("layout")).toInt(), 1);

    // A second click unticks the loop box, and the page stops looping.
    QTest::mouseClick(view->LoopBox, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state(*view).value(QStringLiteral("looping")).toBool(); },
                                pageLoadLimit));
}

TEST_F(ScoreViewTest, PlayingMovesThePlayerAndTheCursor) {
    std::unique_ptr<ScoreView> view(
        ScoreView::open(nullptr, writeFile(QStringLiteral("song.tex"), twoTracks)));
    ASSERT_TRUE(rendered(*view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playerReady(); }, pageLoadLimit));
    ASSERT_TRUE(view->PlayButton->isEnabled());
    // Reads the left edge of alphaTab's beat cursor on screen, or -1 when no cursor element
    // exists.
    const QString cursorAt = QStringLiteral("(() => { const c = document.querySelector('.at-cursor-beat');"
                                            " return c ? c.getBoundingClientRect().left : -1; })()");
    const double before = runScript(view->ScoreBrowser->page(), cursorAt).toDouble();

    QTest::mouseClick(view->PlayButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playing(); }, pageLoadLimit));
    EXPECT_EQ(view->PlayButton->text(), QStringLiteral("暂停"));
    // Waiting for bar 2 shows that playback got past the first bar; the position label is printed
    // if the wait fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playedBar() >= 2; }, pageLoadLimit))
        << view->PositionLabel->text().toStdString();
    EXPECT_GT(state(*view).value(QStringLiteral("tick")).toDouble(), 0);
    EXPECT_NE(runScript(view->ScoreBrowser->page(), cursorAt).toDouble(), before);
    EXPECT_TRUE(view->PositionLabel->text().contains(QStringLiteral("小节")));

    QTest::mouseClick(view->StopButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->playing(); }, pageLoadLimit));
    EXPECT_EQ(view->PlayButton->text(), QStringLiteral("播放"));
}

TEST_F(ScoreViewTest, TheRenderedScoreIsPrintedAndExportedToPdf) {
    std::unique_ptr<ScoreView> view(
        ScoreView::open(nullptr, writeFile(QStringLiteral("song.tex"), twoTracks)));
    ASSERT_TRUE(rendered(*view));
    const QString pdf = folder.file(QStringLiteral("song.pdf"));
    // The queued name answers the save dialog the PDF button opens.
    dialogs->savedNames.push_back(pdf);
    QSignalSpy written(view.get(), &ScoreView::pdfWritten);
    QTest::mouseClick(view->PdfButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, pageLoadLimit));
    // The signal's second argument must be true.
    EXPECT_TRUE(written.first().at(1).toBool());

    // Printed, to a PDF printer chosen in the print dialog.
    const QString printed = folder.file(QStringLiteral("printed.pdf"));
    // Any print dialog gets a PDF printer writing to printed.pdf and is accepted; any other dialog
    // is rejected.
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto *print = qobject_cast<QPrintDialog *>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(printed);
        return int(QDialog::Accepted);
    });
    QSignalSpy printFinished(view->ScoreBrowser, &QWebEngineView::printFinished);
    QTest::mouseClick(view->PrintButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printFinished.isEmpty(); }, pageLoadLimit));
    EXPECT_TRUE(printFinished.first().at(0).toBool());

    // Each file must start with a PDF header and hold at least one page object, written either
    // with or without the space.
    for (const QString &path : {pdf, printed}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-")) << path.toStdString();
        EXPECT_TRUE(bytes.contains("/Type /Page") || bytes.contains("/Type/Page")) << path.toStdString();
    }
}

TEST_F(ScoreViewTest, TheFileMenuOpensAScoreWithoutStoringIt) {
    TForm1 &main = openWindow();
    // The action is found by its object name, and it must sit in the F1 menu.
    auto *item = main.findChild<QAction *>(QStringLiteral("OpenScoreFileMenu"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("打开吉他谱文件…"));
    EXPECT_TRUE(main.F1->actions().contains(item));
    // The queued path answers the open dialog, whose filter must list *.musicxml as well as the
    // catch-all entry.
    dialogs->files.push_back({writeFile(QStringLiteral("tune.musicxml"), smallMusicXml)});
    item->trigger();
    ASSERT_FALSE(dialogs->calls.empty());
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("open"));
    EXPECT_TRUE(dialogs->calls.back().text.contains(QStringLiteral("*.musicxml")));
    EXPECT_TRUE(dialogs->calls.back().text.contains(QStringLiteral("所有文件 (*.*)")));
    ScoreView *view = openViews().value(0);
    ASSERT_NE(view, nullptr);
    // Kept by the main window, a window of its own beside it.
    EXPECT_EQ(view->parentWidget(), &main);
    // Parented to the main window, yet a top-level window of its own.
    EXPECT_TRUE(view->isWindow());
    ASSERT_TRUE(rendered(*view));
    EXPECT_EQ(trackNames(state(*view)), QStringList{QStringLiteral("Flute Part")});
    // Opening from the menu adds no row to the catalogue.
    EXPECT_EQ(storedFavourites(), 0);
}

} // namespace
