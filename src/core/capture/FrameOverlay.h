#pragma once

#include "CaptureTypes.h"
#include "OverlayTypes.h"
#include "TCaptureEngine.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PipelineOwner;
class QPainter;

// ---- Caption variables ------------------------------------------------------------------------------

struct DvTimeCode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};

// What a caption's variables stand for on one frame.
struct CaptionValues {
    QDateTime now; // local time
    qint64 frameNumber = 0;
    qint64 elapsedNanoseconds = 0; // stream time since the stream's first frame
    std::optional<DvTimeCode> timeCode;
};

// The caption with each known %name% replaced: %now_MMDDYY%, %now_DDMMYY%, %now_24H%, %now_AMPM%,
// %time_code%, %frame_count%, %time_full%, %time_sec%, %time_ns%. Other names stay as written,
// percent signs included.
QString expandCaption(const QString &text, const CaptionValues &values);

// ---- The engine's own overlays ------------------------------------------------------------------------

// One immutable state of the engine's overlay settings, as the streaming side draws it.
struct OverlaySettings {
    bool textEnabled = false;
    bool textTransparent = true;
    TTextOnFrameAlign textAlign = tf_Left;
    QString text;
    int textLeft = 0, textTop = 0, textRight = 320;
    QFont textFont;
    QColor textColor;
    QColor textBkColor;
    bool shapeEnabled = false;
    TShapeOnFrame shape;
    bool invertedColors = false;
    bool captureBeforeDrawing = false;

    // Nothing of the engine's own to draw.
    bool drawsNothing() const { return !textEnabled && !shapeEnabled && !invertedColors; }
};

// Inverts the frame, then draws the caption (already expanded) and the shape, as the settings say.
void paintOverlays(QImage &frame, const OverlaySettings &settings, const QString &caption);

// ---- The main window's drawing ------------------------------------------------------------------------

// What the recorder's main window draws over every frame: a copy of a picture at (10, 100), sized
// by a percentage, and red mouse strokes. The window keeps one, changes it on its own thread and
// hands a copy to the engine whenever it changes:
//     engine->setOnDrawOverFrame(drawing.handler());
// so that the streaming side draws it without ever waiting for the window.
struct WindowDrawing {
    struct Point {
        qint32 x = 0, y = 0;
        bool startsStroke = false; // otherwise a line from the point before
    };
    static constexpr int maxPoints = 1000;
    static constexpr int pictureLeft = 10, pictureTop = 100;

    QImage picture; // null: no picture copy
    int picturePercent = 100;
    QList<Point> points; // in frame coordinates, at most maxPoints

    // The picture's width and height × percent / 100, each rounded to the nearest, halves to even
    // (93 × 88 at 50 % is 46 × 44).
    static QSize pictureSize(QSize picture, int percent);
    // The picture copied unchanged at its own size, stretched otherwise; then the strokes: a start
    // point sets one red pixel, a line point draws a red line from the point before.
    void draw(QPainter &painter) const;
    // Draws a copy of this drawing; for TCaptureEngine::setOnDrawOverFrame.
    TCaptureEngine::DrawOverFrameHandler handler() const;
};

// ---- The frame grabber ----------------------------------------------------------------------------------

// The drawing over frames and the grabbing of frames at the frame grabber's place in a pipeline
// (its stage). The engine hands its settings and the window's drawing here as immutable snapshots;
// the streaming side takes the current ones for each frame under a lock held only to copy two
// pointers, so it never waits for the window thread. One lives as long as the engine, shared with
// the stage of every pipeline it runs.
class FrameOverlay {
public:
    // A frame taken from the stream, as asked: into a picture, or a file of that name (empty: the
    // engine names it).
    struct Grab {
        TFrameCaptureDest dest = fc_TBitmap;
        QString fileName;
        bool single = true;      // one frame asked for, not a series'
        bool endsSeries = false; // the series' last frame
        QImage picture;          // a copy of the frame
        qint64 frameNumber = 0;
    };
    // Runs on the streaming thread: it must only hand the grab over to its owner's thread.
    using GrabHandler = std::function<void(Grab)>;

    explicit FrameOverlay(GrabHandler grabbed);

    void setSettings(OverlaySettings settings);
    void setDrawer(TCaptureEngine::DrawOverFrameHandler drawer);
    // The next frame on the stage is taken.
    void requestFrame(TFrameCaptureDest dest, const QString &fileName);
    void cancelFrame();
    // Takes a frame, then skips interval frames, until count frames are taken (0: until stopped).
    void startSeries(TFrameCaptureDest dest, int count, int interval);
    void stopSeries();

    // The stage's pipeline fragment: BGRx pictures through an element the stage watches.
    static QLatin1String stageDescription();
    // Watches the stage of a pipeline (none: false); its callback keeps the overlay alive.
    static bool attach(const std::shared_ptr<FrameOverlay> &overlay, PipelineOwner &pipeline);

    // What one frame needs: the current snapshots and any frame to take. Streaming thread.
    struct FrameWork {
        std::shared_ptr<const OverlaySettings> settings;
        std::shared_ptr<const TCaptureEngine::DrawOverFrameHandler> drawer;
        std::optional<Grab> grab;
        bool idle() const { return settings->drawsNothing() && !drawer && !grab; }
    };
    FrameWork takeWork();
    // Draws over the frame and takes it when asked; the frame's memory is the stream's own.
    void doWork(FrameWork &work, QImage &frame, const CaptionValues &values,
                const TCaptureEngine::FrameInfo &info) const;

private:
    struct Series {
        bool active = false;
        TFrameCaptureDest dest = fc_TBitmap;
        int remaining = 0; // 0: no end
        int interval = 0;
        int skip = 0;
    };

    const GrabHandler grabbed_;
    std::mutex mutex_;
    std::shared_ptr<const OverlaySettings> settings_;
    std::shared_ptr<const TCaptureEngine::DrawOverFrameHandler> drawer_;
    std::optional<Grab> single_;
    Series series_;
};
