// Drawing over frames and frame capture through the main window on the virtual camera: the two
// dialogs' settings reaching the engine, captured frames in windows, files and the capture log,
// mouse strokes, and the controls switched off with the frame grabber.
#include "FrameWindow.h"
#include "RecorderWindowFixture.h"
#include "TForm_DrawOverFrames.h"
#include "TForm_FrameCapture.h"
#include "VideoArea.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSlider>

namespace {

// Fixture shared by every test below: each test starts with the main window shown, a preview
// running and both overlay dialogs open, and reads the engine and dialogs through the three
// accessors.
class OverlayControlsTest : public RecorderWindowTest {
protected:
    // The preview is started only when the video area has no frame yet; the wait's result is not
    // checked, so a preview that never starts shows up later as failed captures. Button25 and
    // Button5 are then clicked to open the two dialogs whose visibility and sizes the first test
    // checks.
    OverlayControlsTest() {
        window->show();
        if (window->VideoGrabber1Area->frame().isNull()) {
            // The spy is created before the click so that a signal emitted while the click is
            // still being handled is recorded.
            QSignalSpy started(window->VideoGrabber1, &TCaptureEngine::OnPreviewStarted);
            window->Button9->click();
            started.wait(5000);
        }
        window->Button25->click();
        window->Button5->click();
    }

    TCaptureEngine &engine() const { return *window->VideoGrabber1; }
    TForm_DrawOverFrames &overlay() const { return *window->Form_DrawOverFrames; }
    TForm_FrameCapture &capture() const { return *window->Form_FrameCapture; }

    // Clicks a capture button and waits for the frame to be completed; answers its notification.
    QList<QVariant> captureWith(QPushButton *button) {
        // As in the constructor, the spy exists before the click so a completion raised during the
        // click is not lost.
        QSignalSpy completed(window->VideoGrabber1, &TCaptureEngine::OnFrameCaptureCompleted);
        button->click();
        EXPECT_TRUE(completed.wait(5000));
        // A timed-out wait yields an empty list, which callers treat as a failed capture;
        // otherwise the first notification's arguments are returned, read later as frame data at
        // index 0 and file path at index 2.
        return completed.isEmpty() ? QList<QVariant>() : completed.first();
    }

    // The picture the snapshot window shows after a single capture into a picture.
    QImage snapshot() {
        // Button23 captures into a picture shown by snapshotWindow; a missing notification or a
        // missing window gives a null image.
        if (captureWith(capture().Button23).isEmpty() || !window->snapshotWindow)
            return {};
        // Both snapshots are converted to RGB32 so the pixel-by-pixel comparison in the caption
        // test compares values of the same format.
        return window->snapshotWindow->picture()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QStringList captureLog() const {
        // SkipEmptyParts drops blank lines, so a trailing newline adds no entry and a cleared memo
        // gives an empty list.
        return capture().Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void mouse(QEvent::Type type, QPoint at) {
        QWidget *area = window->VideoGrabber1Area;
        // The buttons state holds the left button for press and move but not for release, as Qt
        // reports it after a button goes up.
        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers synchronously, so the stroke list can be checked right after each
        // call.
        QApplication::sendEvent(area, &event);
    }
};

TEST_F(OverlayControlsTest, BothDialogsOpenFromTheMainWindowWithTheirDesignSizes) {
    EXPECT_TRUE(window->Button25->isVisible());
    EXPECT_TRUE(window->Button5->isVisible());
    EXPECT_TRUE(window->RadioGroup7->isVisible());
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_EQ(overlay().windowTitle(), QStringLiteral("录制帧"));
    EXPECT_EQ(overlay().size(), QSize(672, 292));
    EXPECT_TRUE(capture().isVisible());
    EXPECT_EQ(capture().windowTitle(), QStringLiteral("捕获帧"));
    EXPECT_EQ(capture().size(), QSize(555, 279));
}

// Checks that the memo's lines become the engine's caption with "\r\n" endings, a trailing one
// included, and that the caption changes the captured picture.
TEST_F(OverlayControlsTest, TheTypedCaptionReachesTheEngineAndTheCapturedFrame) {
    // The design text is the caption until it is edited.
    EXPECT_TRUE(
        engine().TextOnFrameString.startsWith(QStringLiteral("可用变量：\r\n当前日期: %now_MMDDYY%\r\n")));
    // Baseline picture taken before the caption is enabled, for comparison with the captioned one.
    const QImage plain = snapshot();
    ASSERT_FALSE(plain.isNull());

    overlay().Memo2->setPlainText(QStringLiteral("WWWW\nWWWW"));
    overlay().Edit7->setText(QStringLiteral("20"));
    overlay().Edit14->setText(QStringLiteral("30"));
    overlay().CheckBox10->click(); // opaque: the caption stands on its background colour
    // Turns the caption on, which the engine reports as TextOnFrameEnabled.
    overlay().CheckBox6->click();
    EXPECT_EQ(engine().TextOnFrameString, QStringLiteral("WWWW\r\nWWWW\r\n"));
    EXPECT_EQ(engine().TextOnFrame_Left, 20);
    EXPECT_EQ(engine().TextOnFrame_Top, 30);
    EXPECT_TRUE(engine().TextOnFrameEnabled);
    EXPECT_FALSE(engine().TextOnFrameTransparent);

    const QImage captioned = snapshot();
    ASSERT_EQ(captioned.size(), plain.size());
    // The checked area starts at the typed left 20 and top 30; QRect edges are inclusive, so the
    // loops visit 20 × 10 = 200 pixels.
    const QRect caption(20, 30, 20, 10);
    int changed = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            changed += captioned.pixel(x, y) != plain.pixel(x, y);
    // More than 200 / 4 = 50 of those pixels must differ from the plain frame.
    EXPECT_GT(changed, caption.width() * caption.height() / 4);
}

// Empty or non-numeric edge fields are read as 0. After the engine reports a 512-pixel-wide video,
// the empty right edge becomes 512. With the shape enabled, the text "abc" gives a zero width, so
// the bounds are (10, 10, 0, 40) and the shape preview stays hidden.
TEST_F(OverlayControlsTest, TheEdgesFollowTheFieldsAndTheRightEdgeTheVideoWidth) {
    overlay().Edit15->clear();
    EXPECT_EQ(engine().TextOnFrame_Right, 0);
    overlay().Edit7->setText(QStringLiteral("x"));
    EXPECT_EQ(engine().TextOnFrame_Left, 0);
    emit engine().OnResizeVideo(512, 384);
    EXPECT_EQ(engine().TextOnFrame_Right, 512);

    overlay().CheckBox11->click();
    overlay().Edit16->setText(QStringLiteral("abc"));
    EXPECT_TRUE(engine().ShapeOnFrameEnabled);
    EXPECT_FALSE(overlay().Shape1->isVisible());
    EXPECT_EQ(engine().ShapeOnFrame.bounds, QRect(10, 10, 0, 40));
}

// One capture: whether the own-name box is checked, the text typed into the name field, whether
// the JPEG or the bitmap button is used, and the expected file.
struct FileCase {
    bool named;
    const char *typed;
    bool jpeg;
    const char *expected; // relative to the current folder; empty: an engine-made name in storage
};

TEST_F(OverlayControlsTest, FramesGoIntoFilesNamedAsTypedOrByTheEngine) {
    QTemporaryDir current;
    const QString previous = QDir::currentPath();
    // Switching to a temporary folder makes relative names land there; the previous folder is
    // restored at the end of the test.
    QDir::setCurrent(current.path());
    // Traced: "shots\\a.jpg" captured as a bitmap becomes shots/a.bmp (backslash to slash,
    // extension from the button), "b" as JPEG becomes b.jpg, and unnamed captures ignore the typed
    // text and get a name in storage matching vg plus six digits.
    const FileCase cases[] = {
        {true, "shots\\a.jpg", false, "shots/a.bmp"},
        {true, "b", true, "b.jpg"},
        {false, "ignored", true, ""},
        {false, "", false, ""},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.typed);
        capture().Memo1->clear();
        // The box is clicked only when its state differs from the case, and the name field is
        // expected to be enabled only while the box is checked.
        if (capture().CheckBox1->isChecked() != c.named)
            capture().CheckBox1->click();
        EXPECT_EQ(capture().Edit12->isEnabled(), c.named);
        capture().Edit12->setText(QString::fromUtf8(c.typed));
        const QList<QVariant> done = captureWith(c.jpeg ? capture().Button24 : capture().Button21);
        ASSERT_FALSE(done.isEmpty());
        const QString file = done.at(2).toString();
        // An empty expected string starts with its terminating zero, which selects the
        // engine-named branch.
        if (*c.expected) {
            EXPECT_EQ(file, QDir(current.path()).absoluteFilePath(QString::fromUtf8(c.expected)));
        } else {
            EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(storage.path()).absoluteFilePath());
            const QString pattern =
                c.jpeg ? QStringLiteral("^vg\\d{6}\\.jpg$") : QStringLiteral("^vg\\d{6}\\.bmp$");
            EXPECT_TRUE(QRegularExpression(pattern).match(QFileInfo(file).fileName()).hasMatch())
                << file.toStdString();
        }
        QImageReader reader(file);
        // The format the reader detects must match the button used, not just the file's extension.
        EXPECT_EQ(reader.format(), c.jpeg ? QByteArray("jpeg") : QByteArray("bmp"));
        EXPECT_FALSE(reader.read().isNull());
        const qint32 frame = done.at(0).value<TFrameData>().frameNumber;
        // The log must hold exactly two lines: the captured frame's number, then the file path.
        EXPECT_EQ(captureLog(), (QStringList{QStringLiteral("frame #%1 captured").arg(frame), file}));
    }

    // A file that cannot be written: no frame is logged as captured.
    capture().Memo1->clear();
    // The last loop case left the box unchecked, so this click turns own names on again; the
    // engine appends .jpg to the typed name, and although completion is still signalled, the log
    // holds only the error line.
    capture().CheckBox1->click();
    capture().Edit12->setText(QStringLiteral("/proc/a"));
    ASSERT_FALSE(captureWith(capture().Button24).isEmpty());
    EXPECT_EQ(captureLog(), QStringList{QStringLiteral("error: failed to create /proc/a.jpg")});
    QDir::setCurrent(previous);
}

TEST_F(OverlayControlsTest, SeriesCountsAndIntervalsReadAsNumbers) {
    // Both fields start out showing the engine's values. An empty count is read as 1, "0" stays 0,
    // and a non-numeric interval is read as 1.
    EXPECT_EQ(capture().Edit6->text(), QString::number(engine().BurstCount));
    EXPECT_EQ(capture().Edit9->text(), QString::number(engine().BurstInterval));
    capture().Edit6->clear();
    EXPECT_EQ(engine().BurstCount, 1);
    capture().Edit6->setText(QStringLiteral("0"));
    EXPECT_EQ(engine().BurstCount, 0);
    capture().Edit9->setText(QStringLiteral("abc"));
    EXPECT_EQ(engine().BurstInterval, 1);
    capture().TrackBar1->setValue(50);
    EXPECT_EQ(engine().FrameCaptureZoomSize, 50);
    EXPECT_EQ(capture().Edit11->text(), QStringLiteral("50%"));
    // Button18 resets the zoom from 50 back to 100.
    capture().Button18->click();
    EXPECT_EQ(engine().FrameCaptureZoomSize, 100);
}

TEST_F(OverlayControlsTest, ACountedSeriesOpensAWindowPerFrameAnEndlessOneReusesTheSnapshot) {
    QSignalSpy completed(window->VideoGrabber1, &TCaptureEngine::OnFrameCaptureCompleted);
    // Count 3 with interval 0: the series ends by itself after three completions, each frame in
    // its own always-on-top window, with no snapshot window.
    capture().Edit6->setText(QStringLiteral("3"));
    capture().Edit9->setText(QStringLiteral("0"));
    capture().Button5->click();
    // Each wait may return after a single signal, so the loop keeps waiting until three have
    // arrived and aborts on any 5-second timeout.
    while (completed.size() < 3)
        ASSERT_TRUE(completed.wait(5000));
    EXPECT_FALSE(engine().BurstMode);
    ASSERT_EQ(window->seriesWindows.size(), 3u);
    for (const auto &shown : window->seriesWindows) {
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
    }
    EXPECT_FALSE(window->snapshotWindow);

    completed.clear();
    // Count 0 runs until Button19 stops it; its frames go into the single snapshot window, which
    // holds one label, and the three earlier series windows remain.
    capture().Edit6->setText(QStringLiteral("0"));
    capture().Button5->click();
    while (completed.size() < 3)
        ASSERT_TRUE(completed.wait(5000));
    capture().Button19->click();
    EXPECT_FALSE(engine().BurstMode);
    EXPECT_EQ(window->seriesWindows.size(), 3u);
    ASSERT_TRUE(window->snapshotWindow);
    EXPECT_TRUE(window->snapshotWindow->isVisible());
    EXPECT_EQ(window->snapshotWindow->findChildren<QLabel *>().size(), 1);
}

TEST_F(OverlayControlsTest, MouseStrokesAreKeptInFrameCoordinatesUpToAThousandPoints) {
    VideoArea *area = window->VideoGrabber1Area;
    const QRect picture = area->pictureRect();
    ASSERT_FALSE(picture.isEmpty());
    // Not drawing until the dialog allows it.
    mouse(QEvent::MouseButtonPress, picture.center());
    mouse(QEvent::MouseButtonRelease, picture.center());
    EXPECT_TRUE(window->drawing.points.isEmpty());

    overlay().CheckBox2->click();
    // Positions are in video-area coordinates inside the picture; stored points are expected in
    // frame coordinates as the engine maps them.
    const QPoint from = picture.topLeft() + QPoint(10, 10), to = from + QPoint(40, 20);
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, to);
    mouse(QEvent::MouseButtonRelease, to);
    mouse(QEvent::MouseMove, to + QPoint(5, 5)); // released: not drawn
    ASSERT_EQ(window->drawing.points.size(), 2);
    const QPoint start = engine().frameCoordinates(from, picture),
                 end = engine().frameCoordinates(to, picture);
    EXPECT_EQ(QPoint(window->drawing.points[0].x, window->drawing.points[0].y), start);
    EXPECT_TRUE(window->drawing.points[0].startsStroke);
    EXPECT_EQ(QPoint(window->drawing.points[1].x, window->drawing.points[1].y), end);
    EXPECT_FALSE(window->drawing.points[1].startsStroke);

    // One press plus 1100 moves exceed the cap, and the list stops at WindowDrawing::maxPoints.
    // Point 1 still equals the first stroke's end, so points past the cap are dropped rather than
    // old ones shifted out; the following press is dropped too.
    mouse(QEvent::MouseButtonPress, from);
    for (int i = 0; i < 1100; ++i)
        mouse(QEvent::MouseMove, from + QPoint(i % 50, i % 30));
    mouse(QEvent::MouseButtonRelease, from);
    mouse(QEvent::MouseButtonPress, to);
    EXPECT_EQ(window->drawing.points.size(), WindowDrawing::maxPoints);
    EXPECT_EQ(QPoint(window->drawing.points[1].x, window->drawing.points[1].y), end);

    // "撒消绘图" empties the list on every click; drawing goes on from new presses.
    overlay().CheckBox3->click();
    // Checking and unchecking both empty the list.
    overlay().CheckBox3->click();
    EXPECT_TRUE(window->drawing.points.isEmpty());
    // After a release, a new press records one point again.
    mouse(QEvent::MouseButtonRelease, to);
    mouse(QEvent::MouseButtonPress, to);
    EXPECT_EQ(window->drawing.points.size(), 1);
}

TEST_F(OverlayControlsTest, ThePictureCopyIsSizedByTheBarHalvesToEven) {
    const struct {
        int percent;
        QSize size;
    } cases[] = {{100, {93, 88}}, {50, {46, 44}}, {300, {279, 264}}};
    overlay().CheckBox1->click();
    for (const auto &c : cases) {
        overlay().TrackBar1->setValue(c.percent);
        EXPECT_EQ(overlay().Edit11->text(), QString::number(c.percent) + QLatin1Char('%'));
        // What the window hands the engine, drawn on a blank frame.
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(Qt::black);
        {
            QPainter painter(&frame);
            window->drawing.draw(painter);
        }
        QRect drawn;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixel(x, y) != qRgb(0, 0, 0))
                    drawn |= QRect(x, y, 1, 1);
        EXPECT_EQ(drawn, QRect(QPoint(10, 100), c.size)) << c.percent;
    }
    // Button18 puts the bar back at 100, and unchecking the box drops the picture.
    overlay().Button18->click();
    EXPECT_EQ(overlay().TrackBar1->value(), 100);
    overlay().CheckBox1->click();
    EXPECT_TRUE(window->drawing.picture.isNull());
}

TEST_F(OverlayControlsTest, TheDisabledFrameGrabberSwitchesTheControlsOff) {
    // Selecting fg_Disabled must disable the two main-window buttons and every listed dialog
    // control; switching back to fg_BothStreams enables them again.
    window->RadioGroup4->setItemIndex(fg_Disabled);
    EXPECT_EQ(engine().FrameGrabber, fg_Disabled);
    EXPECT_FALSE(window->Button5->isEnabled());
    EXPECT_FALSE(window->Button25->isEnabled());
    for (QWidget *control : std::initializer_list<QWidget *>{
             capture().Button23, capture().Button21, capture().Button24, capture().CheckBox1,
             capture().Edit12, capture().Button5, capture().Button6, capture().Button7, capture().Button19,
             capture().Edit6, capture().Edit9, overlay().CheckBox6, overlay().Memo2, overlay().Edit15,
             overlay().CheckBox11, overlay().Edit17})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(overlay().CheckBox2->isEnabled()); // the window's own strokes do not need the grabber
    window->RadioGroup4->setItemIndex(fg_BothStreams);
    EXPECT_TRUE(capture().Button23->isEnabled());
    EXPECT_TRUE(window->Button5->isEnabled());
}

} // namespace
