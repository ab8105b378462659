/*
 * Draws the engine's caption, shape and inversion and the window's drawing onto video frames
 * inside a GStreamer pipeline, and grabs frames on request. The window thread publishes settings
 * and drawer as shared immutable snapshots under mutex_. For each buffer, the pad probe stageProbe
 * asks takeWork for the snapshots and any grab, then maps the buffer, copying it when it may not
 * be written. It wraps the buffer in a QImage and hands it to doWork, which paints and passes the
 * grab to the handler. None of this runs unless attach finds the element named "overlay" that
 * stageDescription provides.
 */
#include "FrameOverlay.h"

#include "GstPtr.h"
#include "PipelineOwner.h"

#include <QLocale>
#include <QPainter>

#include <gst/video/video.h>

#include <algorithm>
#include <utility>

// ---- Caption variables ------------------------------------------------------------------------------

namespace {

// Pads to at least two digits: 7 gives "07", while 123 stays "123".
QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

std::optional<QString> variable(QStringView name, const CaptionValues &values) {
    // Nanoseconds become hundredths of a second: 3 723 450 000 000 ns gives 372 345 hundredths and
    // 3723 s, so time_full is "01:02:03 45" and time_sec is "3723.45".
    const qint64 hundredths = values.elapsedNanoseconds / 10'000'000;
    const qint64 seconds = hundredths / 100;
    if (name == u"frame_count")
        return QString::number(values.frameNumber);
    if (name == u"time_full")
        return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) +
               QLatin1Char(':') + twoDigits(seconds % 60) + QLatin1Char(' ') + twoDigits(hundredths % 100);
    if (name == u"time_sec")
        return QString::number(seconds) + QLatin1Char('.') + twoDigits(hundredths % 100);
    // time_ns is in units of 100 ns, so one second gives "10000000".
    if (name == u"time_ns")
        return QString::number(values.elapsedNanoseconds / 100);
    if (name == u"time_code") {
        // Without a time code on the frame, the name is still a known variable but expands to
        // nothing.
        if (!values.timeCode)
            return QString();
        const DvTimeCode &code = *values.timeCode;
        return twoDigits(code.hours) + QLatin1Char(':') + twoDigits(code.minutes) + QLatin1Char(':') +
               twoDigits(code.seconds) + QLatin1Char(':') + twoDigits(code.frames);
    }
    // The C locale: "am" and "pm", whatever the user's language.
    const QLocale c = QLocale::c();
    if (name == u"now_MMDDYY")
        return c.toString(values.now, QStringLiteral("MM/dd/yy"));
    if (name == u"now_DDMMYY")
        return c.toString(values.now, QStringLiteral("dd/MM/yy"));
    if (name == u"now_24H")
        return c.toString(values.now, QStringLiteral("HH:mm:ss"));
    if (name == u"now_AMPM")
        return c.toString(values.now, QStringLiteral("hh:mm:ss ap"));
    // nullopt marks an unknown name, unlike the empty string of a missing time code, so the caller
    // can leave the text as written.
    return std::nullopt;
}

} // namespace

QString expandCaption(const QString &text, const CaptionValues &values) {
    QString expanded;
    expanded.reserve(text.size() + 32);
    qsizetype from = 0;
    // Looks for pairs of percent signs and looks up the text between them as a variable name.
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        // A lone percent sign, or none at all, ends the scan with the rest copied unchanged.
        if (close < 0) {
            expanded += QStringView(text).mid(from);
            break;
        }
        expanded += QStringView(text).mid(from, open - from);
        if (const std::optional<QString> value =
                variable(QStringView(text).mid(open + 1, close - open - 1), values)) {
            expanded += *value;
            from = close + 1;
        } else {
            // Not a variable: its closing sign may open the next one.
            expanded += QLatin1Char('%');
            // Example: in "50% %frame_count%", the first pair encloses " ", which is no variable,
            // so "50%" is copied and the scan resumes after that sign; the next pair then yields
            // the frame number.
            from = open + 1;
        }
    }
    return expanded;
}

// ---- The engine's own overlays ------------------------------------------------------------------------

namespace {

void paintCaption(QPainter &painter, const OverlaySettings &settings, const QString &caption,
                  int frameHeight) {
    QString lines = caption;
    // Windows and old Mac line ends become plain newlines so drawText breaks the lines where the
    // text does.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The box runs from the text's top down to the frame's bottom; a right edge left of the left
    // edge still gives a box one pixel wide.
    const QRect box(settings.textLeft, settings.textTop, std::max(1, settings.textRight - settings.textLeft),
                    std::max(1, frameHeight - settings.textTop));
    const int align = settings.textAlign == tf_Center  ? Qt::AlignHCenter
                      : settings.textAlign == tf_Right ? Qt::AlignRight
                                                       : Qt::AlignLeft;
    painter.setFont(settings.textFont);
    painter.setPen(settings.textColor);
    // Each line's text stands on the background colour, as a caption over video usually does.
    painter.setBackgroundMode(settings.textTransparent ? Qt::TransparentMode : Qt::OpaqueMode);
    painter.setBackground(settings.textBkColor);
    painter.drawText(box, align | Qt::AlignTop | Qt::TextWordWrap, lines);
    // Restored so the shape painted next with the same painter is not drawn in opaque mode.
    painter.setBackgroundMode(Qt::TransparentMode);
}

void paintShape(QPainter &painter, const TShapeOnFrame &shape) {
    QRectF bounds = shape.bounds;
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return;
    // Square, round square and circle shrink to the shorter side about the same centre: bounds of
    // 100×40 at (0,0) give a 40×40 square at (30,0).
    const qreal side = std::min(bounds.width(), bounds.height());
    const bool square = shape.shape == st_Square || shape.shape == st_RoundSquare || shape.shape == st_Circle;
    if (square) {
        const QPointF centre = bounds.center();
        bounds.setSize({side, side});
        bounds.moveCenter(centre);
    }
    // The outline stays inside the bounds.
    const qreal inset = std::max<qreal>(1, shape.pen.widthF()) / 2;
    const QRectF outline = bounds.adjusted(inset, inset, -inset, -inset);
    painter.setPen(shape.pen);
    painter.setBrush(shape.brush);
    switch (shape.shape) {
    case st_Rectangle:
    case st_Square:
        painter.drawRect(outline);
        break;
    case st_RoundRect:
    case st_RoundSquare:
        // The corner radius is an eighth of the shorter side.
        painter.drawRoundedRect(outline, side / 8, side / 8);
        break;
    case st_Ellipse:
    case st_Circle:
        painter.drawEllipse(outline);
        break;
    }
    painter.setBrush(Qt::NoBrush);
}

} // namespace

void paintOverlays(QImage &frame, const OverlaySettings &settings, const QString &caption) {
    // Inversion comes first, so the caption and the shape keep their own colours.
    if (settings.invertedColors)
        frame.invertPixels();
    // No painter is opened when only the inversion is asked for.
    if (!settings.textEnabled && !settings.shapeEnabled)
        return;
    QPainter painter(&frame);
    if (settings.textEnabled)
        paintCaption(painter, settings, caption, frame.height());
    if (settings.shapeEnabled)
        paintShape(painter, settings.shape);
}

// ---- The main window's drawing ------------------------------------------------------------------------

QSize WindowDrawing::pictureSize(QSize picture, int percent) {
    const auto scaled = [percent](int length) {
        // The product is 64-bit so large sides times percent cannot overflow int. Ties go to the
        // even value: 91 × 50 = 4550 gives 45 with a rest of 50, and 45 is odd, so the result is
        // 46.
        const qint64 hundredfold = qint64(length) * std::max(0, percent);
        qint64 whole = hundredfold / 100;
        const qint64 rest = hundredfold % 100;
        if (rest > 50 || (rest == 50 && whole % 2 == 1))
            ++whole;
        return int(whole);
    };
    return {scaled(picture.width()), scaled(picture.height())};
}

namespace {

// The window's drawing made ready for painting each frame: the strokes in two batches, which
// QPainter draws far quicker than point by point (they are all one colour, so order does not show).
struct PreparedDrawing {
    explicit PreparedDrawing(const WindowDrawing &drawing) : picture(drawing.picture) {
        if (!picture.isNull())
            pictureSize = WindowDrawing::pictureSize(picture.size(), drawing.picturePercent);
        // The pen starts at (0,0), so a line point before any start point draws from the origin.
        QPoint pen;
        for (const WindowDrawing::Point &point : drawing.points) {
            const QPoint at(point.x, point.y);
            if (point.startsStroke)
                starts.append(at);
            else
                lines.append(QLine(pen, at));
            // Every point, start or line, is where the next line begins.
            pen = at;
        }
    }

    void draw(QPainter &painter) const {
        const QPoint at(WindowDrawing::pictureLeft, WindowDrawing::pictureTop);
        // The picture is stretched only when its computed size differs from its own; an empty
        // size, as at 0 %, draws nothing.
        if (!picture.isNull() && pictureSize == picture.size())
            painter.drawImage(at, picture);
        else if (!picture.isNull() && !pictureSize.isEmpty())
            painter.drawImage(QRect(at, pictureSize), picture);
        if (starts.isEmpty() && lines.isEmpty())
            return;
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.drawLines(lines);
        // A start point is a one-pixel dot, so a click without dragging still shows.
        painter.drawPoints(starts.constData(), int(starts.size()));
    }

    QImage picture;
    QSize pictureSize;
    QList<QLine> lines;
    QList<QPoint> starts;
};

} // namespace

void WindowDrawing::draw(QPainter &painter) const {
    // Prepared afresh on each call; handler prepares once and reuses the result for every frame.
    PreparedDrawing(*this).draw(painter);
}

TCaptureEngine::DrawOverFrameHandler WindowDrawing::handler() const {
    // The prepared snapshot is const and shared by the handler's copies, so the streaming thread
    // reads it without any lock.
    return [drawing = std::make_shared<const PreparedDrawing>(*this)](
               QPainter &painter, const TCaptureEngine::FrameInfo &) { drawing->draw(painter); };
}

// ---- The frame grabber ----------------------------------------------------------------------------------

FrameOverlay::FrameOverlay(GrabHandler grabbed)
    : grabbed_(std::move(grabbed)), settings_(std::make_shared<const OverlaySettings>()) {}

void FrameOverlay::setSettings(OverlaySettings settings) {
    // The snapshot is built before locking so the lock covers only the pointer swap; the old
    // snapshot lives on in any FrameWork still holding it.
    auto published = std::make_shared<const OverlaySettings>(std::move(settings));
    const std::lock_guard lock(mutex_);
    settings_ = std::move(published);
}

void FrameOverlay::setDrawer(TCaptureEngine::DrawOverFrameHandler drawer) {
    // An empty function is stored as null so that FrameWork::idle sees there is no drawer.
    auto published =
        drawer ? std::make_shared<const TCaptureEngine::DrawOverFrameHandler>(std::move(drawer)) : nullptr;
    const std::lock_guard lock(mutex_);
    drawer_ = std::move(published);
}

void FrameOverlay::requestFrame(TFrameCaptureDest dest, const QString &fileName) {
    Grab grab;
    grab.dest = dest;
    grab.fileName = fileName;
    const std::lock_guard lock(mutex_);
    // A new request replaces one not yet served, so at most one single grab waits at a time.
    single_ = std::move(grab);
}

void FrameOverlay::cancelFrame() {
    const std::lock_guard lock(mutex_);
    single_.reset();
}

void FrameOverlay::startSeries(TFrameCaptureDest dest, int count, int interval) {
    const std::lock_guard lock(mutex_);
    // Negative counts and intervals count as 0; skip starts at 0, so the next frame is taken.
    series_ = {true, dest, std::max(0, count), std::max(0, interval), 0};
}

void FrameOverlay::stopSeries() {
    const std::lock_guard lock(mutex_);
    series_.active = false;
}

FrameOverlay::FrameWork FrameOverlay::takeWork() {
    const std::lock_guard lock(mutex_);
    FrameWork work{settings_, drawer_, std::exchange(single_, std::nullopt)};
    // A waiting single grab takes the frame, and the series state is left untouched, so the
    // series' turn moves to a later frame. Example series with interval 2 and count 3: frames 1, 4
    // and 7 are taken, and the third is marked endsSeries.
    if (work.grab || !series_.active)
        return work;
    if (series_.skip > 0) {
        --series_.skip;
        return work;
    }
    series_.skip = series_.interval;
    Grab grab;
    grab.dest = series_.dest;
    grab.single = false;
    // A remaining of 0 fails the first test before any decrement, so such a series runs until
    // stopSeries.
    if (series_.remaining > 0 && --series_.remaining == 0) {
        series_.active = false;
        grab.endsSeries = true;
    }
    work.grab = std::move(grab);
    return work;
}

void FrameOverlay::doWork(FrameWork &work, QImage &frame, const CaptionValues &values,
                          const TCaptureEngine::FrameInfo &info) const {
    const OverlaySettings &settings = *work.settings;
    const auto take = [&] {
        if (!work.grab)
            return;
        // The grab gets a deep copy because the frame's memory goes back to the stream when the
        // probe returns.
        work.grab->picture = frame.copy();
        work.grab->frameNumber = info.frameNumber;
        grabbed_(*std::exchange(work.grab, std::nullopt));
    };
    // With captureBeforeDrawing the grab is taken from the undrawn frame; take clears work.grab,
    // so the second call does nothing.
    if (settings.captureBeforeDrawing)
        take();
    // The caption is expanded only when text is enabled, because stageProbe fills values.now only
    // then.
    paintOverlays(frame, settings, settings.textEnabled ? expandCaption(settings.text, values) : QString());
    if (work.drawer) {
        // The window's drawer paints after the engine's overlays, so its strokes lie on top.
        QPainter painter(&frame);
        (*work.drawer)(painter, info);
    }
    take();
}

QLatin1String FrameOverlay::stageDescription() {
    // The converter yields BGRx, which the probe reads in place as QImage RGB32; attach looks for
    // the identity by the name "overlay".
    return QLatin1String("videoconvert ! video/x-raw,format=BGRx ! identity name=overlay");
}

namespace {

// One pipeline's stage: its picture format, the pictures it draws on when the stream's own may
// not be written, and the count and time of its frames. Streaming thread.
struct Stage {
    explicit Stage(std::shared_ptr<FrameOverlay> overlay) : overlay(std::move(overlay)) {}
    ~Stage() { dropPool(); }
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    void setCaps(GstCaps *caps) {
        dropPool();
        // Only BGRx frames are drawn on; under other caps the probe passes buffers through
        // untouched.
        hasVideo =
            gst_video_info_from_caps(&video, caps) && GST_VIDEO_INFO_FORMAT(&video) == GST_VIDEO_FORMAT_BGRx;
        if (!hasVideo)
            return;
        // Pictures reused frame after frame: a fresh allocation of this size would cost page faults
        // on every frame.
        pool = gst_video_buffer_pool_new();
        GstStructure *config = gst_buffer_pool_get_config(pool);
        // The pool keeps at least two buffers of one frame's size, with no upper limit.
        gst_buffer_pool_config_set_params(config, caps, guint(GST_VIDEO_INFO_SIZE(&video)), 2, 0);
        // A pool that cannot be configured or started is dropped, and copies then fall back to
        // deep copies.
        if (!gst_buffer_pool_set_config(pool, config) || !gst_buffer_pool_set_active(pool, TRUE))
            dropPool();
    }
    void dropPool() {
        if (!pool)
            return;
        // The pool is deactivated before its last reference goes.
        gst_buffer_pool_set_active(pool, FALSE);
        gst_object_unref(pool);
        pool = nullptr;
    }

    std::shared_ptr<FrameOverlay> overlay;
    GstVideoInfo video{};
    bool hasVideo = false;
    GstBufferPool *pool = nullptr;
    qint64 frames = 0;
    // Stays unset until the first buffer with a valid presentation time.
    GstClockTime first = GST_CLOCK_TIME_NONE;
};

bool writableInPlace(GstBuffer *buffer) {
    // The buffer and each of its memories must be writable, since a writable buffer can still
    // share memory with another.
    if (!gst_buffer_is_writable(buffer))
        return false;
    for (guint i = 0; i < gst_buffer_n_memory(buffer); ++i)
        if (!gst_memory_is_writable(gst_buffer_peek_memory(buffer, i)))
            return false;
    return true;
}

// A copy of the picture in one of the stage's own, with the buffer's time and flags; null when
// the pool has none to give.
GstBuffer *pooledCopy(Stage &stage, GstBuffer *buffer) {
    GstBuffer *copy = nullptr;
    if (!stage.pool || gst_buffer_pool_acquire_buffer(stage.pool, &copy, nullptr) != GST_FLOW_OK)
        return nullptr;
    GstVideoFrame from, to;
    const bool copied = gst_video_frame_map(&from, &stage.video, buffer, GST_MAP_READ);
    if (copied && gst_video_frame_map(&to, &stage.video, copy, GST_MAP_WRITE)) {
        gst_video_frame_copy(&to, &from);
        gst_video_frame_unmap(&to);
        gst_video_frame_unmap(&from);
        // Time stamps, flags and metadata follow the picture into the copy, so downstream elements
        // still see the buffer's timing and time code.
        gst_buffer_copy_into(
            copy, buffer,
            GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS | GST_BUFFER_COPY_META), 0,
            gsize(-1));
        return copy;
    }
    if (copied)
        gst_video_frame_unmap(&from);
    gst_buffer_unref(copy);
    return nullptr;
}

// The buffer in the probe's hands, mapped for writing. One whose picture is shared (a frame rate
// converter keeps the last one to repeat it) is drawn on in a copy.
GstBuffer *mapWritable(Stage &stage, GstPadProbeInfo *info, GstMapInfo &map) {
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!writableInPlace(buffer)) {
        GstBuffer *copy = pooledCopy(stage, buffer);
        if (!copy)
            copy = gst_buffer_copy_deep(buffer);
        // The probe holds the buffer's reference: it is released, and the copy takes its place in
        // the info so downstream receives the drawn-on copy.
        gst_buffer_unref(buffer);
        buffer = copy;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    // If the buffer cannot be mapped, null is returned and the frame passes on undrawn.
    return gst_buffer_map(buffer, &map, GST_MAP_READWRITE) ? buffer : nullptr;
}

GstPadProbeReturn stageProbe(GstPad *, GstPadProbeInfo *info, gpointer data) {
    Stage &stage = PipelineOwner::dataOf<Stage>(data);
    // Caps events arrive through the same probe and reset the stage's format and pool before the
    // frames that follow them.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            stage.setCaps(caps);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    TCaptureEngine::FrameInfo frame;
    // Every buffer is counted, drawn on or not, so frame_count follows the stream.
    frame.frameNumber = ++stage.frames;
    CaptionValues values;
    if (const GstClockTime timestamp = GST_BUFFER_PTS(buffer); GST_CLOCK_TIME_IS_VALID(timestamp)) {
        if (!GST_CLOCK_TIME_IS_VALID(stage.first))
            stage.first = timestamp;
        // Elapsed time is measured from the first stamped buffer; buffers without a stamp keep 0.
        values.elapsedNanoseconds = qint64(timestamp - stage.first);
    }
    frame.elapsedHundredths = values.elapsedNanoseconds / 10'000'000;
    if (const GstVideoTimeCodeMeta *meta = gst_buffer_get_video_time_code_meta(buffer)) {
        values.timeCode = DvTimeCode{int(meta->tc.hours), int(meta->tc.minutes), int(meta->tc.seconds),
                                     int(meta->tc.frames)};
        frame.dvHours = values.timeCode->hours;
        frame.dvMinutes = values.timeCode->minutes;
        frame.dvSeconds = values.timeCode->seconds;
        frame.dvFrames = values.timeCode->frames;
    }
    FrameOverlay::FrameWork work = stage.overlay->takeWork();
    // With nothing to draw or grab, or no BGRx format, the buffer goes on unmapped and unchanged.
    if (work.idle() || !stage.hasVideo)
        return GST_PAD_PROBE_OK;
    values.frameNumber = frame.frameNumber;
    if (work.settings->textEnabled)
        values.now = QDateTime::currentDateTime();
    GstMapInfo map;
    GstBuffer *writable = mapWritable(stage, info, map);
    if (!writable)
        return GST_PAD_PROBE_OK;
    // The QImage wraps the mapped memory without copying it, using plane 0's stride, so painting
    // writes straight into the buffer.
    QImage image(map.data, GST_VIDEO_INFO_WIDTH(&stage.video), GST_VIDEO_INFO_HEIGHT(&stage.video),
                 GST_VIDEO_INFO_PLANE_STRIDE(&stage.video, 0), QImage::Format_RGB32);
    stage.overlay->doWork(work, image, values, frame);
    gst_buffer_unmap(writable, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace

bool FrameOverlay::attach(const std::shared_ptr<FrameOverlay> &overlay, PipelineOwner &pipeline) {
    const GstPtr<GstElement> element = elementByName(pipeline.get(), "overlay");
    if (!element)
        return false;
    pipeline.addProbe(staticPad(element.get(), "src").get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      stageProbe, std::make_shared<Stage>(overlay));
    return true;
}
