// TCaptureEngine's drawing over frames and frame capture: the settings are handed to the frame
// grabber's stage as snapshots, frames it takes come back here to be scaled, written and announced.
#include "TCaptureEngine.h"

#include "CallbackGate.h"
#include "FrameFileWriter.h"
#include "FrameOverlay.h"
#include "PipelineOwner.h"

// For example, fg_BothStreams gives Shared while recording and Preview while only previewing.
// fg_Disabled, and any value not listed, give None.
TCaptureEngine::GrabberPlace TCaptureEngine::grabberPlace(bool recording) const {
    switch (FrameGrabber) {
    case fg_BothStreams:
        return recording ? GrabberPlace::Shared : GrabberPlace::Preview;
    case fg_PreviewStream:
        return GrabberPlace::Preview;
    case fg_CaptureStream:
        // Only a recording has a capture stream.
        return recording ? GrabberPlace::Capture : GrabberPlace::None;
    case fg_Disabled:
        break;
    }
    return GrabberPlace::None;
}

const std::shared_ptr<FrameOverlay> &TCaptureEngine::frameOverlay() {
    if (!overlay_) {
        // The overlay's grab callback never touches the engine directly: it posts each grab
        // through the gate's link, and frameGrabbed runs where the link delivers it.
        overlay_ = std::make_shared<FrameOverlay>([this, link = gate_->link()](FrameOverlay::Grab grab) {
            link.post([this, grab = std::move(grab)] {
                frameGrabbed({grab.picture, qint32(grab.frameNumber)}, grab.dest, grab.fileName, grab.single,
                             grab.endsSeries);
            });
        });
        // overlay_ is already set here, so the frameOverlay() call inside publishOverlaySettings
        // returns it instead of recursing.
        publishOverlaySettings();
    }
    return overlay_;
}

void TCaptureEngine::publishOverlaySettings() {
    // A full snapshot is rebuilt and handed over on every change, so the grabber's stage never
    // sees a half-updated set of settings.
    OverlaySettings settings;
    settings.textEnabled = TextOnFrameEnabled;
    settings.textTransparent = TextOnFrameTransparent;
    settings.textAlign = TextOnFrameAlign;
    settings.text = TextOnFrameString;
    settings.textLeft = TextOnFrame_Left;
    settings.textTop = TextOnFrame_Top;
    settings.textRight = TextOnFrame_Right;
    settings.textFont = TextOnFrameFont;
    settings.textColor = TextOnFrameFontColor;
    settings.textBkColor = TextOnFrameBkColor;
    settings.shapeEnabled = ShapeOnFrameEnabled;
    settings.shape = ShapeOnFrame;
    settings.invertedColors = InvertedColors;
    settings.captureBeforeDrawing = FrameCaptureBeforeDrawing;
    frameOverlay()->setSettings(std::move(settings));
}

void TCaptureEngine::attachFrameGrabber(PipelineOwner &pipeline) {
    publishOverlaySettings();
    // Settings are published first so the stage starts from current values. std::exchange reads
    // and clears the pending flag in one step; a failed attach cancels that frame so
    // CaptureFrameTo is not blocked for good.
    grabberRunning_ = FrameOverlay::attach(frameOverlay(), pipeline);
    // A frame asked for is taken from the new stream; without one it is never taken.
    if (!grabberRunning_ && std::exchange(singleCapturePending_, false))
        frameOverlay()->cancelFrame();
}

void TCaptureEngine::setFrameGrabber(TFrameGrabber grabber) {
    // A call with no change, or one refused during capture, leaves everything as it is. Otherwise
    // the preview restarts so the grabber is placed again by grabberPlace.
    if (grabber == FrameGrabber || refusedWhileCapturing())
        return;
    FrameGrabber = grabber;
    restartPreviewIfRunning();
}

// Each of these setters republishes the whole snapshot, so each change reaches frames taken after
// it.
void TCaptureEngine::setTextOnFrameEnabled(bool on) {
    TextOnFrameEnabled = on;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrameTransparent(bool on) {
    TextOnFrameTransparent = on;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrameAlign(TTextOnFrameAlign align) {
    TextOnFrameAlign = align;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrameString(const QString &text) {
    TextOnFrameString = text;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrame_Left(int x) {
    TextOnFrame_Left = x;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrame_Top(int y) {
    TextOnFrame_Top = y;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrame_Right(int x) {
    TextOnFrame_Right = x;
    publishOverlaySettings();
}
// Font and colour change together, so one snapshot carries both.
void TCaptureEngine::setTextOnFrameFont(const QFont &font, const QColor &color) {
    TextOnFrameFont = font;
    TextOnFrameFontColor = color;
    publishOverlaySettings();
}
void TCaptureEngine::setTextOnFrameBkColor(const QColor &color) {
    TextOnFrameBkColor = color;
    publishOverlaySettings();
}
void TCaptureEngine::setShapeOnFrame(const TShapeOnFrame &shape) {
    ShapeOnFrame = shape;
    publishOverlaySettings();
}
void TCaptureEngine::setShapeOnFrameEnabled(bool on) {
    ShapeOnFrameEnabled = on;
    publishOverlaySettings();
}
void TCaptureEngine::setInvertedColors(bool on) {
    InvertedColors = on;
    publishOverlaySettings();
}
void TCaptureEngine::setFrameCaptureBeforeDrawing(bool on) {
    FrameCaptureBeforeDrawing = on;
    publishOverlaySettings();
}

void TCaptureEngine::setOnDrawOverFrame(DrawOverFrameHandler handler) {
    // The drawer goes to the overlay directly and is not part of the settings snapshot.
    frameOverlay()->setDrawer(std::move(handler));
}

// ---- Mouse ----------------------------------------------------------------------------------------------

QPoint TCaptureEngine::frameCoordinates(QPoint position, QRect picture) const {
    // A picture at (10,20) sized 320x240, showing a 640x480 frame, maps a click at (170,140) to
    // (160,120), then to (320,240). The products are taken in 64 bits so large values cannot
    // overflow. An empty picture or frame gives only the offset from the picture's corner.
    const QSize frame = reportedVideoSize_.isValid() ? reportedVideoSize_ : currentVideoSize();
    if (picture.isEmpty() || frame.isEmpty())
        return position - picture.topLeft();
    const QPoint inPicture = position - picture.topLeft();
    return {int(qint64(inPicture.x()) * frame.width() / picture.width()),
            int(qint64(inPicture.y()) * frame.height() / picture.height())};
}

QPoint TCaptureEngine::reportedMousePosition(QPoint position, QRect picture) const {
    // With translation off, the widget position is reported unchanged.
    return TranslateMouseCoordinates ? frameCoordinates(position, picture) : position;
}

void TCaptureEngine::videoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position,
                                    QRect picture) {
    const QPoint at = reportedMousePosition(position, picture);
    emit OnMouseDown(button, modifiers, at.x(), at.y());
}

void TCaptureEngine::videoMouseMove(Qt::KeyboardModifiers modifiers, QPoint position, QRect picture) {
    const QPoint at = reportedMousePosition(position, picture);
    emit OnMouseMove(modifiers, at.x(), at.y());
}

void TCaptureEngine::videoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position,
                                  QRect picture) {
    const QPoint at = reportedMousePosition(position, picture);
    emit OnMouseUp(button, modifiers, at.x(), at.y());
}

void TCaptureEngine::noteVideoSize(QSize size) {
    // Only a change of size is announced.
    if (size == reportedVideoSize_)
        return;
    reportedVideoSize_ = size;
    emit OnResizeVideo(size.width(), size.height());
}

// ---- Frame capture ----------------------------------------------------------------------------------

bool TCaptureEngine::CaptureFrameTo(TFrameCaptureDest dest, const QString &fileName) {
    // Only one single capture may wait at a time. Its flag is cleared in frameGrabbed, or in
    // attachFrameGrabber when attaching fails.
    if (FrameGrabber == fg_Disabled) {
        reportError(Error, QStringLiteral("frame grabber disabled"));
        return false;
    }
    if (!previewing_ || !grabberRunning_) {
        reportError(Error, QStringLiteral("no frame grabber stream running"));
        return false;
    }
    if (singleCapturePending_) {
        reportError(Error, QStringLiteral("a frame capture is already pending"));
        return false;
    }
    singleCapturePending_ = true;
    frameOverlay()->requestFrame(dest, fileName);
    return true;
}

void TCaptureEngine::setBurstMode(bool on) {
    // Turning burst mode off is allowed even with the grabber disabled. Turning it on starts a
    // series with the burst type, count and interval set at that moment.
    if (on && FrameGrabber == fg_Disabled) {
        reportError(Error, QStringLiteral("frame grabber disabled"));
        return;
    }
    BurstMode = on;
    if (on)
        frameOverlay()->startSeries(BurstType, BurstCount, BurstInterval);
    else
        frameOverlay()->stopSeries();
}

namespace {
// Frames of a series waiting for the disk beyond this are dropped rather than held in memory.
constexpr int maxFramesWaitingForTheDisk = 64;
} // namespace

void TCaptureEngine::frameGrabbed(const TFrameData &frame, TFrameCaptureDest dest, const QString &typed,
                                  bool single, bool endsSeries) {
    // Single frames are never dropped. A series frame is dropped once 64 frames are waiting for
    // the disk; if it was the series' last, burst mode still ends, but no completion is announced
    // for it.
    if (single)
        singleCapturePending_ = false;
    if (!frameFiles_)
        frameFiles_ = std::make_unique<FrameFileWriter>();
    if (!single && frameFiles_->pending() >= maxFramesWaitingForTheDisk) {
        reportError(Error, QStringLiteral("frame #%1 dropped: the frames before it are still being written")
                               .arg(frame.frameNumber));
        if (endsSeries)
            BurstMode = false;
        return;
    }
    // Each job carries the zoom, folder, naming and JPEG settings as they stand when the frame
    // arrives, not when the capture was asked for.
    FrameFileWriter::Job job;
    job.frame = frame.picture;
    job.zoomPercent = FrameCaptureZoomSize;
    job.dest = dest;
    job.typedName = typed;
    job.folder = StoragePath();
    job.numbering = AutoFileName;
    job.jpegQuality = JPEGQuality;
    job.progressive = JPEGProgressiveDisplay;
    // The writer's result is posted back through the gate's link, so frameWritten runs where the
    // link delivers it.
    frameFiles_->submit(std::move(job), [this, link = gate_->link(), number = frame.frameNumber, dest,
                                         endsSeries](FrameFileWriter::Result result) {
        link.post([=, this, result = std::move(result)] {
            frameWritten(number, dest, endsSeries, result.picture, result.fileName, result.written,
                         result.error);
        });
    });
}

void TCaptureEngine::frameWritten(qint32 frameNumber, TFrameCaptureDest dest, bool endsSeries,
                                  const QImage &picture, const QString &fileName, bool written,
                                  const QString &error) {
    // A write error is reported, yet the completion is still announced, with the written flag
    // telling the outcome.
    if (!error.isEmpty())
        reportError(Error, error);
    // The series' last frame is still one of the series for whoever handles its completion.
    emit OnFrameCaptureCompleted({picture, frameNumber}, dest, fileName, written);
    if (endsSeries)
        BurstMode = false;
}
