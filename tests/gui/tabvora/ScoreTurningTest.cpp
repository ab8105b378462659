#include "FullScreenBrowser.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "PictureControl.h"
#include "SetLists.h"
#include "UserInput.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class ScoreTurningTest : public MainWindowFixture {
protected:
    // A JPEG score of that size; the sizes tell the scores apart in the browser.
    int score(int folderId, const char *name, QSize size, bool bookmarked = true) {
        const int id = library.picture(folderId, QString::fromUtf8(name), QStringLiteral(".jpg"),
                                       encodedPicture(size, "JPG"));
        if (bookmarked)
            library.bookmark(id);
        return id;
    }

    // Runs the steps in the browser the next opening makes, shown at a size of its own.
    void inBrowser(std::function<void(TForm3 &)> steps) {
        dialogs->modals.push_back([steps = std::move(steps)](QDialog &dialog) {
            auto &browser = static_cast<TForm3 &>(dialog);
            browser.setWindowState(Qt::WindowNoState);
            browser.resize(500, 400);
            browser.show();
            QCoreApplication::processEvents();
            steps(browser);
            return int(QDialog::Rejected);
        });
    }

    void selectBookmark(const QString &name) {
        form->BitBtn6Click();
        form->TreeView2->setCurrentItem(form->TreeView2->findItems(name, Qt::MatchExactly).value(0));
        ASSERT_TRUE(form->Image1->hasPicture());
    }

    LibraryBuilder library{folder.libraryPath()};
};

QScrollBar *bar(TForm3 &browser) {
    return browser.ScrollBox1->verticalScrollBar();
}

// The key pressed as the user or the pedal presses it, on the picture.
void press(TForm3 &browser, int key) {
    pressKey(browser.ScrollBox1, key, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::processEvents();
}

QString caption(TForm3 &browser) {
    return browser.TurnCaption->isVisible() ? browser.TurnCaption->text() : QString();
}

TEST_F(ScoreTurningTest, PageDownAtTheEndTurnsToTheNextBookmarkAndPageUpAtTheTopGoesBack) {
    const int songs = library.folder(0, QStringLiteral("Songs"));
    score(songs, "Alpha", {300, 1500});
    score(songs, "Beta", {320, 1200});
    // A bitmap the browser does not show and a folder are passed over.
    library.bookmark(library.picture(songs, QStringLiteral("Bitmap"), QStringLiteral(".bmp"),
                                     encodedPicture({30, 30}, "BMP")));
    library.bookmark(library.folder(0, QStringLiteral("Cases")));
    score(songs, "Gamma", {340, 900});
    TForm1 &window = openWindow();
    selectBookmark(QStringLiteral("Alpha"));

    bool ran = false;
    inBrowser([&](TForm3 &browser) {
        ran = true;
        EXPECT_EQ(caption(browser), QStringLiteral("Alpha  1 / 4"));
        // The first caption comes while the window still grows to the screen; it stays centred.
        browser.resize(900, 600);
        QCoreApplication::processEvents();
        EXPECT_TRUE(browser.rect().contains(browser.TurnCaption->geometry()));
        EXPECT_NEAR(browser.TurnCaption->geometry().center().x(), browser.width() / 2, 2);
        // Not at the end: a screen down.
        press(browser, Qt::Key_PageDown);
        EXPECT_GT(bar(browser)->value(), 0);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(300, 1500));

        press(browser, Qt::Key_End);
        press(browser, Qt::Key_PageDown);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(320, 1200));
        EXPECT_EQ(bar(browser)->value(), 0);
        EXPECT_EQ(caption(browser), QStringLiteral("Beta  2 / 4"));
        EXPECT_EQ(browser.toolTip(), QStringLiteral("曲谱图片大小：320 X 1200     单击关闭"));

        // The pedal's key does the same, past the bitmap.
        press(browser, Qt::Key_End);
        press(browser, Qt::Key_Space);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(340, 900));
        EXPECT_EQ(caption(browser), QStringLiteral("Gamma  4 / 4"));

        // The last score stays and says so.
        press(browser, Qt::Key_End);
        const int end = bar(browser)->value();
        press(browser, Qt::Key_PageDown);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(340, 900));
        EXPECT_EQ(bar(browser)->value(), end);
        EXPECT_EQ(caption(browser), QStringLiteral("已是最后一首  4 / 4"));

        // Back from the top: the previous score at its bottom.
        press(browser, Qt::Key_Home);
        press(browser, Qt::Key_PageUp);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(320, 1200));
        EXPECT_GT(bar(browser)->value(), 0);
        EXPECT_EQ(bar(browser)->value(), bar(browser)->maximum());
        EXPECT_EQ(caption(browser), QStringLiteral("Beta  2 / 4"));

        // The caption goes after a moment.
        browser.CaptionTimerTimer();
        EXPECT_FALSE(browser.TurnCaption->isVisible());
        EXPECT_EQ(browser.CaptionTimer->interval(), 2500);
    });
    window.Button3->click();
    EXPECT_TRUE(ran);
}

TEST_F(ScoreTurningTest, AListGivenToTheWindowOpensAtItsPlaceAndPassesOverWhatCannotBeShown) {
    ScoreSequence sequence{QStringLiteral("周六演出"), {}};
    for (int i = 1; i <= 12; ++i)
        sequence.nodeIds.append(
            i == 4 ? 9999
                   : score(0, QStringLiteral("S%1").arg(i).toUtf8().constData(), {200 + i, 100}, false));
    TForm1 &window = openWindow();

    bool ran = false;
    inBrowser([&](TForm3 &browser) {
        ran = true;
        EXPECT_EQ(browser.Image1->picture().size(), QSize(203, 100));
        EXPECT_EQ(caption(browser), QStringLiteral("S3  3 / 12"));
        // A short picture is at its end at once; the gone fourth is passed over.
        press(browser, Qt::Key_PageDown);
        EXPECT_EQ(caption(browser), QStringLiteral("S5  5 / 12"));
        press(browser, Qt::Key_PageUp);
        EXPECT_EQ(caption(browser), QStringLiteral("S3  3 / 12"));
    });
    window.openBrowserOn(sequence, 2);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(ScoreTurningTest, TheFolderIsTurnedInTreeOrderWithoutItsSubfolders) {
    const int songs = library.folder(0, QStringLiteral("Songs"));
    score(songs, "B-side", {310, 100}, false);
    score(songs, "A-side", {300, 100}, false);
    score(library.folder(songs, QStringLiteral("Inner")), "Deeper", {330, 100}, false);
    score(0, "Elsewhere", {340, 100}, false);
    TForm1 &window = openWindow();
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("A-side")));
    ASSERT_TRUE(window.Image1->hasPicture());

    QStringList seen;
    inBrowser([&](TForm3 &browser) {
        for (int turn = 0; turn < 3; ++turn) {
            seen << caption(browser);
            press(browser, Qt::Key_PageDown);
        }
    });
    window.Button3->click();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A-side  1 / 2"), QStringLiteral("B-side  2 / 2"),
                                 QStringLiteral("已是最后一首  2 / 2")}));
}

TEST_F(ScoreTurningTest, ALockedFoldersScoresAreTurnedToOnlyWhileItIsOpen) {
    const int secret = library.folder(0, QStringLiteral("Secret"));
    score(secret, "A-secret", {300, 100}, false);
    score(secret, "B-secret", {310, 100}, false);
    library.connection()
        .prepare("UPDATE PData SET Folder = 2, Pass = ?1 WHERE ID = ?2")
        .bind(1, hashPassword(QStringLiteral("pw")))
        .bind(2, secret)
        .run();
    // Opened with its password as the window opens.
    dialogs->modals.push_back([](QDialog &dialog) {
        static_cast<TLogonForm &>(dialog).Edit1->setText(QStringLiteral("pw"));
        return int(QDialog::Accepted);
    });
    TForm1 &window = openWindow();
    QTreeWidgetItem *first = catalogueEntry(QStringLiteral("A-secret"));
    window.TreeView1->setCurrentItem(first, 0, QItemSelectionModel::ClearAndSelect);

    QStringList seen;
    auto turnOnce = [&](TForm3 &browser) {
        seen << caption(browser);
        press(browser, Qt::Key_PageDown);
        seen << caption(browser) << QString::number(browser.Image1->picture().width());
    };
    inBrowser(turnOnce);
    window.Button3->click();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A-secret  1 / 2"), QStringLiteral("B-secret  2 / 2"),
                                 QStringLiteral("310")}));

    // Shut again, the folder hides its scores: the one still shown, the score turned to, opens
    // alone.
    catalogueEntry(QStringLiteral("Secret"))->setExpanded(false);
    ASSERT_EQ(window.TreeView1->currentItem(), catalogueEntry(QStringLiteral("B-secret")));
    ASSERT_TRUE(window.Image1->hasPicture());
    seen.clear();
    inBrowser(turnOnce);
    window.Button3->click();
    EXPECT_EQ(seen, (QStringList{QString(), QString(), QStringLiteral("310")}));
}

TEST_F(ScoreTurningTest, HalfPageTurningShowsTheLowerHalfAboveTheUpperHalfOfTheNext) {
    score(0, "Alpha", {300, 1500});
    score(0, "Beta", {320, 1200});
    TForm1 &window = openWindow();
    selectBookmark(QStringLiteral("Alpha"));

    inBrowser([&](TForm3 &browser) {
        EXPECT_FALSE(browser.HalfPageItem->isChecked());
        browser.HalfPageButton->click();
        ASSERT_TRUE(browser.HalfPageItem->isChecked());

        press(browser, Qt::Key_End);
        press(browser, Qt::Key_PageDown);
        ASSERT_TRUE(browser.onHalfPage());
        const QWidget *viewport = browser.ScrollBox1->viewport();
        const int half = viewport->height() / 2;
        const QRect earlier = QRect(browser.Image1->mapTo(viewport, QPoint(0, 0)), browser.Image1->size())
                                  .intersected(viewport->rect());
        const QRect later = QRect(browser.NextImage->mapTo(viewport, QPoint(0, 0)), browser.NextImage->size())
                                .intersected(viewport->rect());
        EXPECT_EQ(browser.Image1->picture().size(), QSize(300, 1500));
        EXPECT_EQ(browser.NextImage->picture().size(), QSize(320, 1200));
        EXPECT_TRUE(browser.NextImage->isVisible());
        // The end of this score fills the upper half, the start of the next the lower.
        EXPECT_EQ(earlier.top(), 0);
        EXPECT_NEAR(earlier.bottom() + 1, viewport->height() - half, 1);
        EXPECT_EQ(browser.Image1->mapTo(viewport, QPoint(0, browser.Image1->height())).y(),
                  earlier.bottom() + 1);
        EXPECT_EQ(later.top(), earlier.bottom() + 1);
        EXPECT_EQ(later.bottom(), viewport->height() - 1);
        EXPECT_EQ(browser.NextImage->mapTo(viewport, QPoint(0, 0)).y(), later.top());
        EXPECT_EQ(caption(browser), QStringLiteral("Beta  2 / 2"));

        // On: the next score at its top.
        press(browser, Qt::Key_PageDown);
        EXPECT_FALSE(browser.onHalfPage());
        EXPECT_FALSE(browser.NextImage->isVisible());
        EXPECT_EQ(browser.Image1->picture().size(), QSize(320, 1200));
        EXPECT_EQ(bar(browser)->value(), 0);

        // Back from its top: the same half page, then the earlier score at its bottom.
        press(browser, Qt::Key_PageUp);
        ASSERT_TRUE(browser.onHalfPage());
        EXPECT_EQ(browser.Image1->picture().size(), QSize(300, 1500));
        EXPECT_EQ(browser.NextImage->picture().size(), QSize(320, 1200));
        EXPECT_EQ(caption(browser), QStringLiteral("Alpha  1 / 2"));
        press(browser, Qt::Key_PageUp);
        EXPECT_FALSE(browser.onHalfPage());
        EXPECT_EQ(browser.Image1->picture().size(), QSize(300, 1500));
        EXPECT_EQ(bar(browser)->value(), bar(browser)->maximum());
    });
    window.Button3->click();
    EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains("halfpage=1"));

    // Kept for the next opening.
    bool kept = false;
    inBrowser([&](TForm3 &browser) { kept = browser.HalfPageItem->isChecked(); });
    window.Button3->click();
    EXPECT_TRUE(kept);
}

// Ticks of automatic scrolling, each as the scroller's clock runs it, until the picture changes or
// limit ticks have passed; answers the ticks run.
int tickUntilTurned(TForm3 &browser, int limit = 10000) {
    const QImage shown = browser.Image1->picture();
    int ticks = 0;
    while (ticks < limit && browser.Image1->picture().cacheKey() == shown.cacheKey()) {
        browser.Timer1Timer();
        ++ticks;
    }
    return ticks;
}

// Automatic scrolling goes on through the list: past the end of a picture, once the last screen
// has been in sight for the time a screen takes, the next score comes at its top and scrolling
// goes on from there; at the end of the list it stops and says so.
TEST_F(ScoreTurningTest, AutomaticScrollingTurnsToTheNextScoreAndStopsAtTheLast) {
    const int songs = library.folder(0, QStringLiteral("Songs"));
    score(songs, "Alpha", {300, 1500});
    score(songs, "Beta", {320, 1200});
    score(songs, "Gamma", {340, 900});
    TForm1 &window = openWindow();
    selectBookmark(QStringLiteral("Alpha"));

    bool ran = false;
    inBrowser([&](TForm3 &browser) {
        ran = true;
        browser.TrackBar1->setValue(10);
        QTest::mouseClick(browser.SpeedButton5, Qt::LeftButton);
        ASSERT_TRUE(browser.SpeedButton5->isChecked());
        ASSERT_TRUE(browser.Timer1->isActive());
        // The ticks below are the clock's, run one by one.
        browser.Timer1->stop();
        const int step = 10;
        const int lastScreen = (browser.ScrollBox1->viewport()->height() * 9 / 10 + step - 1) / step;

        browser.Timer1Timer();
        EXPECT_EQ(bar(browser)->value(), step);
        const int toEnd = (bar(browser)->maximum() - step + step - 1) / step;
        EXPECT_EQ(tickUntilTurned(browser), toEnd + lastScreen);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(320, 1200));
        EXPECT_EQ(bar(browser)->value(), 0);
        EXPECT_EQ(caption(browser), QStringLiteral("Beta  2 / 3"));
        // Scrolling goes on from its top.
        browser.Timer1Timer();
        EXPECT_EQ(bar(browser)->value(), step);
        EXPECT_TRUE(browser.SpeedButton5->isChecked());

        tickUntilTurned(browser);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(340, 900));
        EXPECT_EQ(caption(browser), QStringLiteral("Gamma  3 / 3"));
        // The last score: scrolling stops at its end and the caption says so.
        EXPECT_EQ(tickUntilTurned(browser, 1000), 1000);
        EXPECT_EQ(browser.Image1->picture().size(), QSize(340, 900));
        EXPECT_EQ(bar(browser)->value(), bar(browser)->maximum());
        EXPECT_FALSE(browser.SpeedButton5->isChecked());
        EXPECT_EQ(caption(browser), QStringLiteral("已是最后一首  3 / 3"));
    });
    window.Button3->click();
    EXPECT_TRUE(ran);
}

struct Origin {
    const char *name;
    std::function<void(ScoreTurningTest &, TForm1 &)> open; // opens the browser on Alpha
    std::function<QString(TForm1 &)> selected;              // what the list has selected
};

class ClosingTheBrowserTest : public ScoreTurningTest, public ::testing::WithParamInterface<Origin> {
public:
    using ScoreTurningTest::catalogueEntry;
    using ScoreTurningTest::library;
    using ScoreTurningTest::selectBookmark;
};

// The browser closed by Esc after turning to another score leaves that score selected in the list
// it was opened from, and shown in the window.
TEST_P(ClosingTheBrowserTest, SelectsTheScoreItTurnedTo) {
    const int songs = library.folder(0, QStringLiteral("Songs"));
    std::vector<int> ids{score(songs, "Alpha", {300, 1500}), score(songs, "Beta", {320, 1200}),
                         score(songs, "Gamma", {340, 900})};
    setlists::createTables(library.connection());
    setlists::storeEntries(library.connection(),
                           setlists::createList(library.connection(), QStringLiteral("周六")), ids);
    TForm1 &window = openWindow();

    bool ran = false;
    inBrowser([&](TForm3 &browser) {
        ran = true;
        press(browser, Qt::Key_End);
        press(browser, Qt::Key_PageDown);
        EXPECT_EQ(caption(browser), QStringLiteral("Beta  2 / 3"));
        press(browser, Qt::Key_Escape);
        EXPECT_FALSE(browser.isVisible());
    });
    GetParam().open(*this, window);
    ASSERT_TRUE(ran);
    EXPECT_EQ(GetParam().selected(window), QStringLiteral("Beta"));
    EXPECT_EQ(window.Image1->picture().size(), QSize(320, 1200));
    EXPECT_EQ(window.Edit5->text(), QStringLiteral("Beta"));
}

QString currentText(QTreeWidget *list) {
    return list->currentItem() ? list->currentItem()->text(0) : QString();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ClosingTheBrowserTest,
    ::testing::Values(Origin{"Bookmarks",
                             [](ScoreTurningTest &test, TForm1 &window) {
                                 static_cast<ClosingTheBrowserTest &>(test).selectBookmark(
                                     QStringLiteral("Alpha"));
                                 window.Button3->click();
                             },
                             [](TForm1 &window) { return currentText(window.TreeView2); }},
                      Origin{"Tree",
                             [](ScoreTurningTest &test, TForm1 &window) {
                                 QTreeWidgetItem *alpha =
                                     static_cast<ClosingTheBrowserTest &>(test).catalogueEntry(
                                         QStringLiteral("Alpha"));
                                 window.TreeView1->scrollToItem(alpha);
                                 QTest::mouseClick(window.TreeView1->viewport(), Qt::LeftButton, {},
                                                   window.TreeView1->visualItemRect(alpha).center());
                                 ASSERT_EQ(window.Edit5->text(), QStringLiteral("Alpha"));
                                 window.Button3->click();
                             },
                             [](TForm1 &window) { return currentText(window.TreeView1); }},
                      Origin{"SetList",
                             [](ScoreTurningTest &, TForm1 &window) {
                                 window.SetListMenu->trigger();
                                 QListWidget *list = window.SetListView;
                                 ASSERT_EQ(list->count(), 3);
                                 QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                                   list->visualItemRect(list->item(0)).center());
                                 QTest::keyClick(list, Qt::Key_Return);
                             },
                             [](TForm1 &window) {
                                 return window.SetListView->currentItem()
                                            ? window.SetListView->currentItem()->text()
                                            : QString();
                             }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
