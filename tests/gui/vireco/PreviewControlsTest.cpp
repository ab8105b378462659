// The preview's controls: the notification's log lines, the zoom bar, full screen, the detached
// window, the colour-key window and the display switches, driven as a user drives them.
#include "ColorKeyWindow.h"
#include "RecorderWindowFixture.h"
#include "VideoArea.h"
#include "VideoDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

// Adds to the recorder window fixture only a wait for the preview's picture, which the tests that
// measure or grab the drawn picture call first.
class PreviewControlsTest : public RecorderWindowTest {
protected:
    // Waits for the first frame of a (re)started preview.
    void waitForPicture() {
        // The spy exists before the frame is checked, so a preview starting between the check and
        // the wait is still caught. When the area already holds a frame, no wait is made, since no
        // further start signal may come.
        QSignalSpy started(window->VideoGrabber1, &TCaptureEngine::OnPreviewStarted);
        if (window->VideoGrabber1Area->frame().isNull()) {
            ASSERT_TRUE(started.wait(5000));
        }
    }
};

// The log is cleared between the Button8 and Button9 clicks, so exactly three lines must be
// written after the preview start under the spy.
TEST_F(PreviewControlsTest, TheFirstFrameIsLoggedWithItsSizesAndRate) {
    window->show();
    window->Button8->click();
    window->Memo1->clear();
    QSignalSpy started(window->VideoGrabber1, &TCaptureEngine::OnPreviewStarted);
    window->Button9->click();
    ASSERT_TRUE(started.wait(5000));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3);
    // Both expected sizes are read back from the area: the video size from its frame, the display
    // size from the widget. A 640x480 frame in a 400x300 area must log "  video size: 640x480" and
    // "display size: 400x300".
    const QSize video = window->VideoGrabber1Area->frame().size();
    EXPECT_EQ(lines[0], QStringLiteral("  video size: %1x%2").arg(video.width()).arg(video.height()));
    const QSize display = window->VideoGrabber1Area->size();
    EXPECT_EQ(lines[1], QStringLiteral("display size: %1x%2").arg(display.width()).arg(display.height()));
    // The rate is expected with two decimals and a closing full stop.
    EXPECT_EQ(lines[2], QStringLiteral("current frame rate: 30.00 fps."));
}

TEST_F(PreviewControlsTest, TheZoomBarSetsTheEnginesZoomAndShowsWhatItTook) {
    window->show();
    QSlider *bar = window->TrackBar2;
    bar->setFocus();
    const struct {
        Qt::Key key;
        int zoom;
    } presses[] = {{Qt::Key_Home, 0}, {Qt::Key_End, 110}, {Qt::Key_Down, 109}};
    for (const auto &press : presses) {
        QTest::keyClick(bar, press.key);
        EXPECT_EQ(window->VideoGrabber1->PreviewZoomSize, press.zoom);
        EXPECT_EQ(window->Edit11->text(), QStringLiteral("%1%").arg(press.zoom));
        EXPECT_EQ(window->VideoGrabber1Area->zoom(), press.zoom);
    }
    QTest::mouseClick(window->Button18, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(window->Edit11->text(), QStringLiteral("100%"));
    // At 100 already, the reset still tells the engine.
    window->VideoGrabber1->PreviewZoomSize = 42;
    QTest::mouseClick(window->Button18, Qt::LeftButton);
    EXPECT_EQ(window->VideoGrabber1->PreviewZoomSize, 100);

    // The picture is drawn at the zoom of the fitted size.
    ASSERT_NO_FATAL_FAILURE(waitForPicture());
    // The fitted rectangle is taken at zoom 100, after the reset. At 0 the picture has no area; at
    // 110 its width is the fitted width times 1.1, rounded, so a 400-pixel fit becomes 440.
    const QRect fitted = window->VideoGrabber1Area->pictureRect();
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_TRUE(window->VideoGrabber1Area->pictureRect().isEmpty());
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(window->VideoGrabber1Area->pictureRect().width(), qRound(fitted.width() * 1.1));
}

TEST_F(PreviewControlsTest, FullScreenLastsUntilEscape) {
    window->show();
    ASSERT_NO_FATAL_FAILURE(waitForPicture());
    QTest::mouseClick(window->Button22, Qt::LeftButton);
    EXPECT_TRUE(window->VideoGrabber1->FullScreenPreview);
    VideoArea *full = window->videoDisplay->fullScreenArea();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isFullScreen());
    // The full-screen area must open on the same screen as the main window.
    EXPECT_EQ(full->screen(), window->screen());
    // A fresh frameReady after entering full screen shows frames reach the full-screen area, not
    // only the area in the window.
    QSignalSpy frames(window->VideoGrabber1, &TCaptureEngine::frameReady);
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_FALSE(full->frame().isNull());

    // Escape goes to the full-screen area itself. It must both remove that area, so fullScreenArea
    // is null again, and clear the engine's FullScreenPreview flag.
    QTest::keyClick(full, Qt::Key_Escape);
    EXPECT_EQ(window->videoDisplay->fullScreenArea(), nullptr);
    EXPECT_FALSE(window->VideoGrabber1->FullScreenPreview);
}

TEST_F(PreviewControlsTest, TheVideoWindowDetachesDraggableAndAttachesBack) {
    window->show();
    VideoArea *area = window->VideoGrabber1Area;
    // The area's geometry in the main window is kept so that the test can check that the detached
    // window takes its size and that attaching restores it exactly.
    const QRect inWindow = area->geometry();
    window->DetachVideoWindow1->trigger();
    QWidget *detached = window->videoDisplay->detachedWindow();
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->windowTitle(), QStringLiteral("any name can be given to this window"));
    EXPECT_TRUE(detached->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(detached->pos(), QPoint(50, 50));
    EXPECT_EQ(detached->size(), inWindow.size());
    // The same VideoArea object is moved into the detached window, so its top-level window changes
    // rather than a second area appearing.
    EXPECT_EQ(area->window(), detached);

    // Dragged by its picture.
    const QPoint grip = area->rect().center();
    QTest::mousePress(area, Qt::LeftButton, {}, grip);
    // The move is sent as a raw event, with LeftButton in its buttons state and both local and
    // global positions. A drag of (30, 20) from the picture's centre must take the window from
    // (50, 50) to (80, 70).
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)),
                     QPointF(area->mapToGlobal(grip + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, grip + QPoint(30, 20));
    EXPECT_EQ(detached->pos(), QPoint(80, 70));

    window->AttachVideoWindow1->trigger();
    EXPECT_EQ(window->videoDisplay->detachedWindow(), nullptr);
    EXPECT_EQ(area->window(), window.get());
    EXPECT_EQ(area->geometry(), inWindow);
    EXPECT_TRUE(area->isVisible());
    // A second attach, with nothing detached, must leave the area's geometry unchanged.
    window->AttachVideoWindow1->trigger();
    EXPECT_EQ(area->geometry(), inWindow);
}

TEST_F(PreviewControlsTest, TheColourKeyWindowShowsThePictureThroughItsKeyColour) {
    window->show();
    ASSERT_NO_FATAL_FAILURE(waitForPicture());
    // The colour-key window is made only by the first CheckBox4 click; until then the pointer is
    // null.
    EXPECT_EQ(window->colorKeyWindow, nullptr);
    QTest::mouseClick(window->CheckBox4, Qt::LeftButton);
    EXPECT_TRUE(window->VideoGrabber1->ColorKeyEnabled);
    ColorKeyWindow *keyWindow = window->colorKeyWindow.get();
    ASSERT_NE(keyWindow, nullptr);
    EXPECT_TRUE(keyWindow->isVisible());
    EXPECT_EQ(keyWindow->size(), QSize(300, 100));
    EXPECT_TRUE(keyWindow->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(keyWindow->Panel->text(), QStringLiteral("transparent window"));
    EXPECT_EQ(keyWindow->Panel->font().pointSize(), 16);
    const QColor key = window->VideoGrabber1->ColorKey();
    EXPECT_EQ(keyWindow->palette().color(QPalette::Window), key);

    // Away from the picture it shows its key colour; over the picture, the picture.
    keyWindow->move(window->geometry().bottomRight() + QPoint(400, 400));
    EXPECT_EQ(keyWindow->grab().toImage().pixelColor(5, 5), key);
    VideoArea *area = window->VideoGrabber1Area;
    const QRect picture = area->pictureRect();
    // The key window's top-left is put on the picture's top-left in global coordinates. Its pixel
    // (5, 5) therefore lines up with the area's pixel at picture.topLeft() plus (5, 5).
    keyWindow->move(area->mapToGlobal(picture.topLeft()));
    const QImage seen = keyWindow->grab().toImage();
    const QImage shown = area->grab().toImage();
    EXPECT_EQ(seen.pixelColor(5, 5), shown.pixelColor(picture.topLeft() + QPoint(5, 5)));

    // Closing only hides it; the next notification shows the same window again.
    keyWindow->close();
    // After close(), unticking CheckBox4 turns the key off in the engine. The window keeps drawing
    // its key colour, and ticking again must reuse the same object and show it.
    QTest::mouseClick(window->CheckBox4, Qt::LeftButton);
    EXPECT_FALSE(window->VideoGrabber1->ColorKeyEnabled);
    EXPECT_EQ(keyWindow->grab().toImage().pixelColor(5, 5), key);
    QTest::mouseClick(window->CheckBox4, Qt::LeftButton);
    EXPECT_EQ(window->colorKeyWindow.get(), keyWindow);
    EXPECT_TRUE(keyWindow->isVisible());
}

TEST_F(PreviewControlsTest, SwitchesAndMenuChecksGoIntoTheEngine) {
    window->show();
    TCaptureEngine &engine = *window->VideoGrabber1;
    // CheckBox2 is clicked twice. Turned off, the engine's Visible and the area both go; turned on
    // again, the area shows.
    QTest::mouseClick(window->CheckBox2, Qt::LeftButton);
    EXPECT_FALSE(engine.Visible);
    EXPECT_FALSE(window->VideoGrabber1Area->isVisible());
    QTest::mouseClick(window->CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(window->VideoGrabber1Area->isVisible());
    QTest::mouseClick(window->CheckBox10, Qt::LeftButton);
    EXPECT_TRUE(engine.ReducePreviewCPULoad);

    // The video port is there only on the simulated card.
    EXPECT_FALSE(window->CheckBox9->isEnabled());
    window->ComboBox2->setCurrentIndex(window->ComboBox2->count() - 1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the signal is emitted by hand for the last entry.
    emit window->ComboBox2->activated(window->ComboBox2->currentIndex());
    ASSERT_TRUE(window->CheckBox9->isEnabled());
    QTest::mouseClick(window->CheckBox9, Qt::LeftButton);
    EXPECT_TRUE(engine.VideoPortEnabled);

    // One trigger leaves the action unchecked, so AutoRefreshPreview1 starts checked.
    // AutoStartPlayer1 is triggered twice to prove the engine's flag follows both ways.
    window->AutoRefreshPreview1->trigger();
    EXPECT_FALSE(engine.AutoRefreshPreview);
    EXPECT_FALSE(window->AutoRefreshPreview1->isChecked());
    window->AutoStartPlayer1->trigger();
    EXPECT_FALSE(engine.AutoStartPlayer);
    window->AutoStartPlayer1->trigger();
    EXPECT_TRUE(engine.AutoStartPlayer);
}

TEST_F(PreviewControlsTest, TheVideoAreaGrowsWithTheWindow) {
    window->show();
    // From the full layout: below it the log is what gives up height.
    const QSize full = TForm_MainDemo::sizeFor(QRect());
    window->resize(full);
    const QSize before = window->VideoGrabber1Area->size();
    window->resize(full + QSize(200, 100));
    EXPECT_EQ(window->VideoGrabber1Area->size(), before + QSize(200, 100));
    EXPECT_EQ(window->VideoGrabber1->displaySize(), before + QSize(200, 100));
    // The log stays at the bottom, in view.
    EXPECT_EQ(window->Memo1->geometry().bottom(), window->height() - 7);
    for (QWidget *control :
         std::initializer_list<QWidget *>{window->CheckBox2, window->CheckBox4, window->CheckBox9,
                                          window->CheckBox10, window->Edit11, window->Button18}) {
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
        // Each control is mapped into window coordinates and must lie wholly inside both its
        // parent and the window. The object name printed on failure tells which control fell
        // outside.
        const QRect inWindow(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
            << control->objectName().toStdString() << " is cut off";
        EXPECT_TRUE(window->rect().contains(inWindow));
    }
}

} // namespace
