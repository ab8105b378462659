/*
 * Checks how pictures are sized and placed in the main window and in the TForm3 browser, for
 * natural size, fit width, fit page and zoom steps. Each mode is chosen by key, menu item, picture
 * menu or button, and the picture control's size is then compared with its scroll area's viewport.
 * shownIn and expectCentred measure where the picture sits within that viewport. The chosen mode
 * is read back from config.ini, by a window opened again over the same folder, and from the main
 * window after a modal browser returns.
 */
#include "FullScreenBrowser.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "UserInput.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// Where a picture control stands in the visible part of its scroll area.
QRect shownIn(const QScrollArea *area, const QWidget *picture) {
    // The picture's top-left corner mapped into viewport coordinates, so a picture scrolled past
    // the viewport's start has a negative left or top.
    return {picture->mapTo(area->viewport(), QPoint(0, 0)), picture->size()};
}

// Centred along a side where it is smaller than the visible part, at its start where it is not.
void expectCentred(const QScrollArea *area, const QWidget *picture) {
    // The right margin is visible width minus right() minus one, because right() is left + width -
    // 1; e.g. a 300 wide picture at 100 in a 500 wide viewport has right() 399, giving 500 - 399 -
    // 1 = 100, equal to the left margin.
    const QRect shown = shownIn(area, picture);
    const QSize visible = area->viewport()->size();
    if (shown.width() < visible.width()) {
        EXPECT_NEAR(shown.left(), visible.width() - shown.right() - 1, 1) << "left and right margins";
    } else {
        // A picture as wide as the viewport or wider must start at its left edge or be scrolled
        // left past it.
        EXPECT_LE(shown.left(), 0);
    }
    // The vertical position is checked only when the picture is shorter than the viewport; a
    // taller one may sit anywhere along its scroll range.
    if (shown.height() < visible.height()) {
        EXPECT_NEAR(shown.top(), visible.height() - shown.bottom() - 1, 1) << "top and bottom margins";
    }
}

class ViewModesTest : public MainWindowFixture {
protected:
    // The window is activated and awaited so that the key clicks sent to its window handle reach
    // it.
    TForm1 &openShownWindow() {
        TForm1 &window = openWindow();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    void select(const QString &name) {
        // As a click selects it, whatever modifier the keys before left the application with.
        form->TreeView1->setCurrentItem(catalogueEntry(name), 0, QItemSelectionModel::ClearAndSelect);
        // Lets the window act on the new selection before the test measures the picture.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TForm3> openBrowser(QSize pictureSize) {
        QImage picture(pictureSize, QImage::Format_RGB32);
        picture.fill(Qt::white);
        auto browser = std::make_unique<TForm3>(picture);
        // A normal window state makes the following resize take effect, so every browser starts at
        // 500x400.
        browser->setWindowState(Qt::WindowNoState);
        browser->resize(500, 400);
        browser->show();
        browser->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(browser.get()));
        return browser;
    }

    // Built in the same folder the window opens, so each picture added here appears in its
    // catalogue tree.
    LibraryBuilder library{folder.libraryPath()};
};

TEST_F(ViewModesTest, TheChosenModeSizesEveryPictureAndIsKeptAcrossARestart) {
    const int songs = library.folder(0, QStringLiteral("Songs"));
    library.picture(songs, QStringLiteral("Tall"), QStringLiteral(".jpg"),
                    encodedPicture({600, 1800}, "JPG"));
    library.picture(songs, QStringLiteral("Wide"), QStringLiteral(".jpg"),
                    encodedPicture({1200, 300}, "JPG"));
    TForm1 &window = openShownWindow();
    EXPECT_EQ(window.FitWidthItem->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(window.FitPageItem->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+2"));
    // Natural size is the mode a fresh folder starts in.
    EXPECT_TRUE(window.NaturalSizeItem->isChecked());
    QWindow *keyboard = window.windowHandle();
    const QScrollArea *area = window.ScrollBox1;

    // Fit width: as wide as the visible area, its scroll bar counted, the proportions kept.
    select(QStringLiteral("Tall"));
    // Fit width on the 600x1800 picture gives a height of three times the width, taller than the
    // viewport, so a vertical scroll bar appears and the fitted width is the viewport's width with
    // that bar already subtracted.
    QTest::keyClick(keyboard, Qt::Key_1, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.FitWidthItem->isChecked());
    EXPECT_TRUE(window.FitWidthPMenu->isChecked());
    EXPECT_FALSE(window.NaturalSizeItem->isChecked());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(window.Image1->width(), area->viewport()->width());
    EXPECT_EQ(window.Image1->height(), 1800 * window.Image1->width() / 600);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);

    // A folder shows no picture, and leaves nothing to scroll.
    select(QStringLiteral("Songs"));
    EXPECT_FALSE(window.Image1->hasPicture());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    // The next picture selected is fitted too, and sits in the middle of the height.
    select(QStringLiteral("Wide"));
    // The 1200x300 picture fitted to width w is w/4 high, shorter than the viewport, so it must
    // sit in the middle vertically.
    EXPECT_EQ(window.Image1->width(), area->viewport()->width());
    EXPECT_EQ(window.Image1->height(), 300 * window.Image1->width() / 1200);
    expectCentred(area, window.Image1);

    // Fit page: the whole page in sight, centred, following the window's size.
    select(QStringLiteral("Tall"));
    QTest::keyClick(keyboard, Qt::Key_2, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.FitPageItem->isChecked());
    // Under fit page the height follows the viewport through each resize and the width is a third
    // of it, with nothing left to scroll vertically.
    for (const QSize size : {QSize(875, 653), QSize(1000, 760), QSize(760, 560)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        EXPECT_EQ(window.Image1->height(), area->viewport()->height());
        EXPECT_EQ(window.Image1->width(), 600 * window.Image1->height() / 1800);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
        expectCentred(area, window.Image1);
    }

    // A zoom step leaves the mode; the zoomed picture stays centred.
    const QSize fitted = window.Image1->size();
    // One Ctrl+= step scales the fitted size by 5/4 with integer division; e.g. 150x450 becomes
    // 187x562. Every mode item, N36 included, is then unchecked.
    QTest::keyClick(keyboard, Qt::Key_Equal, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Image1->size(), QSize(fitted.width() * 5 / 4, fitted.height() * 5 / 4));
    for (QAction *item : {window.FitWidthItem, window.FitPageItem, window.NaturalSizeItem, window.N36})
        EXPECT_FALSE(item->isChecked()) << item->objectName().toStdString();
    expectCentred(area, window.Image1);

    // The picture's menu chooses as the view menu does.
    window.ImagePopupMenuPopup();
    ASSERT_TRUE(window.FitWidthPMenu->isVisible());
    ASSERT_TRUE(window.FitWidthPMenu->isEnabled());
    // The picture menu's fit-width item checks the view menu's item as well and sizes the picture
    // the same way.
    window.FitWidthPMenu->trigger();
    EXPECT_TRUE(window.FitWidthItem->isChecked());
    EXPECT_EQ(window.Image1->width(), area->viewport()->width());
    // The zoom after choosing fit width still leaves mode=width in config.ini, which is what the
    // new window below reads.
    window.ZoomInMenuClick();
    EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains("mode=width"));

    // A new window over the same folder shows its pictures in the mode chosen last.
    TForm1 &again = openShownWindow();
    // A window opened again over the same folder starts in fit width from config.ini.
    EXPECT_TRUE(again.FitWidthItem->isChecked());
    select(QStringLiteral("Tall"));
    EXPECT_EQ(again.Image1->width(), again.ScrollBox1->viewport()->width());
    EXPECT_EQ(again.Image1->height(), 1800 * again.Image1->width() / 600);

    // Natural size is chosen and kept as well.
    again.BitBtn3->click();
    EXPECT_TRUE(again.NaturalSizeItem->isChecked());
    // Natural size shows the picture at its own 600x1800.
    EXPECT_EQ(again.Image1->size(), QSize(600, 1800));
    EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains("mode=natural"));
}

TEST_F(ViewModesTest, TheBrowserOpensInTheWindowsModeAndAModeChosenThereIsKept) {
    const int songs = library.folder(0, QStringLiteral("Songs"));
    library.picture(songs, QStringLiteral("Tall"), QStringLiteral(".jpg"),
                    encodedPicture({600, 1800}, "JPG"));
    TForm1 &window = openWindow();
    select(QStringLiteral("Tall"));
    // The window is put into fit page before the browser opens, so the browser has this mode to
    // start from.
    window.FitPageItem->trigger();

    bool fittedWhole = false;
    // The scripted dialogs run this handler as the browser's modal run: it sizes and shows the
    // browser, records whether it opened fitting the whole page, then picks fit width and rejects.
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &browser = static_cast<TForm3 &>(dialog);
        browser.setWindowState(Qt::WindowNoState);
        browser.resize(500, 400);
        browser.show();
        QCoreApplication::processEvents();
        fittedWhole = browser.FitPageItem->isChecked() &&
                      browser.Image1->height() == browser.ScrollBox1->viewport()->height();
        browser.FitWidthButton->click();
        return int(QDialog::Rejected);
    });
    window.Button3->click();
    // Though the browser was rejected, its fit-width choice reaches the main window and
    // config.ini.
    EXPECT_TRUE(fittedWhole);
    EXPECT_TRUE(window.FitWidthItem->isChecked());
    EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains("mode=width"));
}

TEST_F(ViewModesTest, TheBrowserFitsCentresZoomedPicturesAndFollowsItsSize) {
    auto browser = openBrowser({300, 2000});
    const QScrollArea *area = browser->ScrollBox1;
    QWindow *keyboard = browser->windowHandle();

    // Fit page on a 300x2000 picture makes the width 300 * h / 2000 of the viewport height h, so
    // it is narrow and must sit in the horizontal middle.
    QTest::keyClick(keyboard, Qt::Key_2, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser->FitPageItem->isChecked());
    EXPECT_EQ(browser->Image1->height(), area->viewport()->height());
    EXPECT_EQ(browser->Image1->width(), 300 * browser->Image1->height() / 2000);
    expectCentred(area, browser->Image1);

    // Zoomed, it stays in the middle rather than where its left edge was.
    const QSize fitted = browser->Image1->size();
    // A zoom step from fit page leaves that mode and keeps the picture centred rather than
    // anchored at its former left edge.
    browser->SpeedButton1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->Image1->size(), QSize(fitted.width() * 5 / 4, fitted.height() * 5 / 4));
    EXPECT_FALSE(browser->FitPageItem->isChecked());
    expectCentred(area, browser->Image1);
    // Two clicks on the other zoom button must keep the picture centred as well.
    browser->SpeedButton2->click();
    browser->SpeedButton2->click();
    QCoreApplication::processEvents();
    expectCentred(area, browser->Image1);

    QTest::keyClick(keyboard, Qt::Key_1, Qt::ControlModifier);
    // Under fit width the 2000 high picture is always taller than the viewport, so the vertical
    // bar stays and the width tracks the viewport across each size.
    for (const QSize size : {QSize(500, 400), QSize(700, 520), QSize(420, 360)}) {
        browser->resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
        EXPECT_EQ(browser->Image1->width(), area->viewport()->width());
        EXPECT_EQ(browser->Image1->height(), 2000 * browser->Image1->width() / 300);
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
        expectCentred(area, browser->Image1);
    }

    // The natural size again: the picture's own, centred.
    QTest::keyClick(keyboard, Qt::Key_0, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser->NaturalSizeItem->isChecked());
    EXPECT_EQ(browser->Image1->size(), QSize(300, 2000));
    expectCentred(area, browser->Image1);
}

} // namespace
