/*
 * Tests what the engine draws over frames: captions with their variables, a filled shape, inverted
 * colours, a drawing handler, mouse mapping, and which streams carry the caption. Pure helpers,
 * expandCaption and WindowDrawing::pictureSize, are checked directly; the rest grabs frames
 * through OverlayFixture and compares them with a clean frame taken before anything is enabled, or
 * with a reference drawn by QPainter with the same font, colours and edges. Whole-picture
 * comparisons leave out the bottom-right quarter, where the test pattern is noise.
 */
#include "FrameOverlay.h"
#include "OverlayFixture.h"
#include "PipelineParsing.h"

#include <QPainter>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <gtest/gtest.h>

namespace {

// Unknown names stay: after one, only its leading % and name are copied and scanning resumes at
// its closing %, so "%abc%frame_count%" gives "%abc1234" and "50% %frame_count%" keeps "50% "; a %
// with no closing one stays as written.
TEST(OverlayCaptionTest, EachVariableAsItsTableSays) {
    CaptionValues values;
    values.now = QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7));
    values.frameNumber = 1234;
    // 1 h 2 min 3 s is 3723 s; times 100 plus 45 gives 372345 hundredths, times 10^7 gives
    // 3,723,450,000,000 ns, plus 123. %time_ns% shows this in 100 ns units, truncated:
    // 37234500001.
    values.elapsedNanoseconds = ((1 * 3600 + 2 * 60 + 3) * 100 + 45) * 10'000'000LL + 123;
    values.timeCode = DvTimeCode{1, 2, 3, 4};
    const struct {
        const char *text;
        const char *drawn;
    } cases[] = {
        {"%now_MMDDYY%", "03/04/26"},
        {"%now_DDMMYY%", "04/03/26"},
        {"%now_24H%", "15:06:07"},
        {"%now_AMPM%", "03:06:07 pm"},
        {"%time_code%", "01:02:03:04"},
        {"%frame_count%", "1234"},
        {"%time_full%", "01:02:03 45"},
        {"%time_sec%", "3723.45"},
        {"%time_ns%", "37234500001"},
        {"frame %frame_count% at %time_sec%", "frame 1234 at 3723.45"},
        {"%abc%", "%abc%"},
        {"50% %frame_count%", "50% 1234"},
        {"%abc%frame_count%", "%abc1234"},
        {"trailing %", "trailing %"},
        {"no variables", "no variables"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expandCaption(QString::fromLatin1(c.text), values), QString::fromLatin1(c.drawn)) << c.text;
    values.timeCode.reset();
    // Without a time code the variable becomes nothing.
    EXPECT_EQ(expandCaption(QStringLiteral("[%time_code%]"), values), QStringLiteral("[]"));
    // Hour 0 shows as 12 am in the 12-hour form; 15 showed as 03 pm.
    values.now = QDateTime(QDate(2026, 3, 4), QTime(0, 6, 7));
    EXPECT_EQ(expandCaption(QStringLiteral("%now_AMPM%"), values), QStringLiteral("12:06:07 am"));
}

TEST(OverlayWindowDrawingTest, PictureSizeRoundsHalvesToEven) {
    const struct {
        int percent;
        QSize size;
    } cases[] = {{100, {93, 88}}, {50, {46, 44}}, {0, {0, 0}}, {300, {279, 264}}, {150, {140, 132}}};
    for (const auto &c : cases)
        EXPECT_EQ(WindowDrawing::pictureSize(QSize(93, 88), c.percent), c.size) << c.percent;
}

// How many pixels of two 640 × 480 test pictures differ in colour, leaving out the corner where
// the pattern is noise; -1 when the sizes differ.
int differingPixels(const QImage &a, const QImage &b) {
    // -1 for different sizes makes both an equality with 0 and a check for more than 100 fail.
    if (a.size() != b.size())
        return -1;
    // For 640 × 480 the left-out rectangle starts at 480, 360 and is 160 × 120.
    const QRect noise(a.width() * 3 / 4, a.height() * 3 / 4, a.width() / 4, a.height() / 4);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += !noise.contains(x, y) && (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return differing;
}

class FrameOverlayTest : public OverlayFixture {
protected:
    void SetUp() override {
        // Resized first, so the clean frame and every later grab are 640 × 480.
        previewAt640();
        clean = cleanFrame();
        ASSERT_EQ(clean.size(), QSize(640, 480));
    }

    // The clean frame with the caption drawn by Qt directly, the way the settings ask for it.
    QImage withCaption(const QString &text, Qt::Alignment align = Qt::AlignLeft) const {
        // copy() gives a separate image, so painting leaves clean unchanged.
        QImage reference = clean.copy();
        QPainter painter(&reference);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Matches the engine's setting: with transparency off, the text is drawn on its background
        // colour.
        if (!engine->TextOnFrameTransparent) {
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(engine->TextOnFrameBkColor);
        }
        // The rectangle 20, 30, 380 × 450 runs from the caption's left and top edges to its right
        // edge at 400 and the bottom of the 640 × 480 frame.
        painter.drawText(QRect(20, 30, 380, 450), int(align | Qt::AlignTop | Qt::TextWordWrap), text);
        return reference;
    }

    void showCaption(const QString &text) {
        // The same font and colour as withCaption; left, top and right set the rectangle the
        // caption is drawn in.
        engine->setTextOnFrameFont(font, Qt::white);
        engine->setTextOnFrame_Left(20);
        engine->setTextOnFrame_Top(30);
        engine->setTextOnFrame_Right(400);
        engine->setTextOnFrameString(text);
        // Enabled last, after every setting is in place.
        engine->setTextOnFrameEnabled(true);
    }

    QImage drawnFrame() {
        // Each call asks the engine for a new frame; an empty image stands for a refused or
        // missing one.
        const std::optional<TFrameData> frame = grab();
        return frame ? frame->picture : QImage();
    }

    QImage clean;
    QFont font{QStringLiteral("DejaVu Sans"), 20};
};

TEST_F(FrameOverlayTest, CaptionStandsWhereItsEdgesSay) {
    showCaption(QStringLiteral("Tabvora over the frames, wrapped between its edges"));
    const QImage drawn = drawnFrame();
    // More than 100 changed pixels show something was drawn; no difference from the reference
    // shows it is exactly the Qt-drawn caption.
    EXPECT_GT(differingPixels(drawn, clean), 100);
    EXPECT_EQ(differingPixels(drawn, withCaption(engine->TextOnFrameString)), 0);
    // Right-aligned on its background colour.
    engine->setTextOnFrameBkColor(QColor(0, 0, 255));
    engine->setTextOnFrameTransparent(false);
    engine->setTextOnFrameAlign(tf_Right);
    const QImage opaque = drawnFrame();
    EXPECT_EQ(differingPixels(opaque, withCaption(engine->TextOnFrameString, Qt::AlignRight)), 0);
    // Right-aligned on an opaque background, the blue reaches the last column inside the right
    // edge, 399, at row 31.
    EXPECT_EQ(opaque.pixel(399, 31), qRgb(0, 0, 255));
}

TEST_F(FrameOverlayTest, FrameCountGrowsAndUnknownNamesStayAsWritten) {
    showCaption(QStringLiteral("%frame_count% %abc%"));
    const std::optional<TFrameData> first = grab();
    const std::optional<TFrameData> second = grab();
    ASSERT_TRUE(first && second);
    // Each frame is compared with a reference made from its own number, so the caption is expanded
    // again for every frame.
    EXPECT_GT(second->frameNumber, first->frameNumber);
    for (const TFrameData &frame : {*first, *second})
        EXPECT_EQ(differingPixels(frame.picture,
                                  withCaption(QString::number(frame.frameNumber) + QStringLiteral(" %abc%"))),
                  0);
}

TEST_F(FrameOverlayTest, ShapeFillsItsBounds) {
    TShapeOnFrame shape;
    shape.shape = st_Rectangle;
    // 100, 50, 60 × 40 covers columns 100 to 159 and rows 50 to 89; below, the middle is green,
    // the outermost pixels are black, and pixels one step outside stay as in the clean frame.
    shape.bounds = QRect(100, 50, 60, 40);
    shape.brush = QBrush(QColor(0, 255, 0));
    engine->setShapeOnFrame(shape);
    engine->setShapeOnFrameEnabled(true);
    const QImage drawn = drawnFrame();
    EXPECT_EQ(drawn.pixel(130, 70), qRgb(0, 255, 0));
    for (const QPoint edge : {QPoint(100, 70), QPoint(159, 70), QPoint(130, 50), QPoint(130, 89)})
        EXPECT_EQ(drawn.pixel(edge), qRgb(0, 0, 0)) << edge.x() << "," << edge.y();
    for (const QPoint outside : {QPoint(99, 70), QPoint(160, 70), QPoint(130, 49), QPoint(130, 90)})
        EXPECT_EQ(drawn.pixel(outside), clean.pixel(outside)) << outside.x() << "," << outside.y();
}

TEST_F(FrameOverlayTest, InvertedColorsAreTheComplement) {
    engine->setInvertedColors(true);
    QImage drawn = drawnFrame();
    ASSERT_FALSE(drawn.isNull());
    // The complement is taken on colour only; inverting the drawn frame again must give back the
    // clean one.
    EXPECT_EQ(drawn.pixel(5, 5) & 0xFFFFFF, ~clean.pixel(5, 5) & 0xFFFFFF);
    drawn.invertPixels();
    EXPECT_EQ(differingPixels(drawn, clean), 0);
}

TEST_F(FrameOverlayTest, WindowDrawingOfStrokesAndPicture) {
    WindowDrawing drawing;
    // A stroke from 20, 300 to 120, 300: every tenth pixel on it must be red, and the pixel below
    // its middle untouched.
    drawing.points = {{20, 300, true}, {120, 300, false}};
    engine->setOnDrawOverFrame(drawing.handler());
    const QImage stroked = drawnFrame();
    for (int x = 20; x <= 120; x += 10)
        EXPECT_EQ(stroked.pixel(x, 300), qRgb(255, 0, 0)) << x;
    EXPECT_EQ(stroked.pixel(70, 301), clean.pixel(70, 301));

    drawing.points.clear();
    drawing.picture = QImage(93, 88, QImage::Format_RGB32);
    drawing.picture.fill(QColor(255, 0, 255));
    const struct {
        int percent;
        QSize size;
    } sizes[] = {{50, {46, 44}}, {300, {279, 264}}};
    for (const auto &c : sizes) {
        drawing.picturePercent = c.percent;
        engine->setOnDrawOverFrame(drawing.handler());
        const QImage drawn = drawnFrame();
        // The last pixel inside the picture placed at 10, 100; at 50 % it is 10 + 46 - 1, 100 + 44
        // - 1, that is 55, 143.
        const QPoint last(10 + c.size.width() - 1, 100 + c.size.height() - 1);
        EXPECT_EQ(drawn.pixel(10, 100), qRgb(255, 0, 255)) << c.percent;
        EXPECT_EQ(drawn.pixel(last), qRgb(255, 0, 255)) << c.percent;
        EXPECT_EQ(drawn.pixel(last + QPoint(1, 0)), clean.pixel(last + QPoint(1, 0))) << c.percent;
        EXPECT_EQ(drawn.pixel(last + QPoint(0, 1)), clean.pixel(last + QPoint(0, 1))) << c.percent;
    }
}

TEST_F(FrameOverlayTest, NothingIsDrawnOnTheCaptureStreamWhileOnlyPreviewing) {
    engine->setShapeOnFrameEnabled(true);
    // With the grabber on the capture stream and no capture running, the request is refused; back
    // on the preview stream the enabled shape shows.
    engine->setFrameGrabber(fg_CaptureStream);
    EXPECT_FALSE(engine->CaptureFrameTo(fc_TBitmap));
    engine->setFrameGrabber(fg_PreviewStream);
    EXPECT_GT(differingPixels(drawnFrame(), clean), 0);
}

TEST_F(FrameOverlayTest, MouseIsReportedInFrameCoordinates) {
    QSignalSpy down(engine.get(), &TCaptureEngine::OnMouseDown);
    QSignalSpy moved(engine.get(), &TCaptureEngine::OnMouseMove);
    QSignalSpy up(engine.get(), &TCaptureEngine::OnMouseUp);
    // The 640 × 480 frame drawn at half its size, 10 pixels into the area.
    const QRect picture(10, 0, 320, 240);
    // The picture's left of 10 is subtracted and each side scaled by 640 / 320 = 2, so 20, 30
    // becomes 20, 60 and 110, 100 becomes 200, 200.
    engine->videoMouseDown(Qt::RightButton, Qt::ShiftModifier, QPoint(20, 30), picture);
    engine->videoMouseMove(Qt::NoModifier, QPoint(110, 100), picture);
    // With translation off, the point is reported as given, so up carries 110.
    engine->TranslateMouseCoordinates = false;
    engine->videoMouseUp(Qt::RightButton, Qt::NoModifier, QPoint(110, 100), picture);
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down.first(),
              (QVariantList{QVariant::fromValue(Qt::RightButton),
                            QVariant::fromValue(Qt::KeyboardModifiers(Qt::ShiftModifier)), 20, 60}));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().at(1).toInt(), 200);
    EXPECT_EQ(moved.first().at(2).toInt(), 200);
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up.first().at(2).toInt(), 110);
}

// The first decoded picture of the recorded file, read by GStreamer's own demuxer and converter.
QImage firstRecordedFrame(const QString &path) {
    // BGRx has the byte order QImage::Format_RGB32 stores on little-endian machines, so the mapped
    // bytes can be read as they are.
    ParsedPipeline parsed = parsePipeline(
        QStringLiteral("filesrc name=source ! avidemux ! videoconvert ! video/x-raw,format=BGRx ! "
                       "appsink name=sink sync=false"));
    if (!parsed.pipeline)
        return {};
    GstElement *pipeline = parsed.pipeline.get();
    g_object_set(elementByName(pipeline, "source").get(), "location", QFile::encodeName(path).constData(),
                 nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const GstPtr<GstElement> sink = elementByName(pipeline, "sink");
    // Waits up to 10 s for the first sample; a timeout or error gives null and leaves the image
    // empty.
    const GstPtr<GstSample> sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND));
    QImage frame;
    GstVideoInfo info;
    GstMapInfo map;
    if (sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) &&
        gst_buffer_map(gst_sample_get_buffer(sample.get()), &map, GST_MAP_READ)) {
        // The plane stride is passed since rows may be padded; copy() takes the pixels out of the
        // mapped buffer before it is unmapped.
        frame = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                       GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                    .copy();
        gst_buffer_unmap(gst_sample_get_buffer(sample.get()), &map);
    }
    // Going to NULL lets the file go before the next case records again.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return frame;
}

// The mean difference of grey levels over a region.
double meanDifference(const QImage &a, const QImage &b, const QRect &region) {
    double sum = 0;
    // QRect's right and bottom are inclusive, hence <=; the sum is divided by width × height.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (region.width() * region.height());
}

TEST_F(FrameOverlayTest, CaptionReachesTheStreamsTheGrabberServes) {
    // Large bold text on black differs strongly from the pattern, so the thresholds in
    // holdsCaption separate the cases clearly.
    font = QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
    engine->setTextOnFrameBkColor(Qt::black);
    engine->setTextOnFrameTransparent(false);
    showCaption(QStringLiteral("RECORDED"));
    const QImage reference = withCaption(engine->TextOnFrameString);
    const QRect caption(20, 30, 300, 60);
    // Whether a picture holds the caption: raw I420 in the file comes close to the drawn caption;
    // without it, the picture stays far from it.
    const auto holdsCaption = [&](const QImage &picture) {
        // Reported as a failure here, so a wrong size is named rather than only making the answer
        // false.
        EXPECT_EQ(picture.size(), QSize(640, 480));
        return picture.size() == QSize(640, 480) && meanDifference(picture, reference, caption) < 8 &&
               meanDifference(picture, clean, caption) > 40;
    };
    const auto holdsNoCaption = [&](const QImage &picture) {
        return picture.size() == QSize(640, 480) && meanDifference(picture, clean, caption) < 8;
    };
    const struct {
        TFrameGrabber grabber;
        bool inFile, inPreview;
    } cases[] = {
        {fg_BothStreams, true, true}, {fg_CaptureStream, true, false}, {fg_PreviewStream, false, true}};
    for (const auto &c : cases) {
        engine->setFrameGrabber(c.grabber);
        QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
        // Each case records with its grabber setting, waits for 10 progress reports so the file
        // holds frames, takes the next preview frame and stops; the file's first frame and that
        // preview frame are then judged.
        ASSERT_TRUE(engine->StartCapture()) << errors.join(QLatin1Char('\n')).toStdString();
        while (progress.size() < 10)
            ASSERT_TRUE(progress.wait(5000)) << c.grabber;
        QSignalSpy shown(engine.get(), &TCaptureEngine::frameReady);
        ASSERT_TRUE(shown.wait(5000));
        const QImage preview = shown.last().at(0).value<QImage>();
        ASSERT_TRUE(stopAndWait()) << c.grabber;
        const QImage recorded = firstRecordedFrame(completedFile);
        EXPECT_TRUE(c.inFile ? holdsCaption(recorded) : holdsNoCaption(recorded)) << c.grabber;
        EXPECT_TRUE(c.inPreview ? holdsCaption(preview) : holdsNoCaption(preview)) << c.grabber;
    }
}

} // namespace
