#pragma once

#include "CallbackGate.h"
#include "GstPtr.h"

#include <QImage>
#include <QLatin1String>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PipelineOwner;

// What an error message of a running capture pipeline says.
struct StreamingError {
    int code = 0;
    QString message;
    bool fromSource = false; // a source failed: the picture has stopped
    bool noSpace = false;    // the disk is full
    bool lostDevice = false; // the source can no longer read its device: unplugged, or taken away
};
// Nothing for messages that are not errors.
std::optional<StreamingError> streamingErrorOf(GstMessage *message);

// The picture of the running pipeline: the preview, a pipeline of the session's own, or a
// recording's pipeline with its preview branch, which its recording owns. Frames come on
// GStreamer's threads and are posted to the session's thread through a gate of the pipeline shown,
// closed once it is no longer shown: a pipeline stopped says nothing more. Pipelines of its own
// are stopped off the session's thread; the next one plays once they have let go of the devices.
// It also measures the frame rate received.
class PreviewSession : public QObject {
    Q_OBJECT
public:
    PreviewSession();
    ~PreviewSession() override;

    // The branch every running pipeline ends its picture in: the frame sink.
    static QLatin1String frameBranch();

    // Takes the pipeline, which holds the frame sink, as the session's own (one still running is
    // stopped first); its frames and errors are announced from now on. Its owner is handed back so
    // that other callbacks are attached through it before it plays.
    PipelineOwner &own(GstPtr<GstElement> pipeline);
    // Shows the frames of a pipeline another owns (a recording's, whose errors are its own), until
    // stop(). The owner must outlive the showing.
    void show(PipelineOwner &pipeline);
    // Runs start on this thread once every pipeline the session stopped has let go of its devices
    // (at once when none is stopping), unless the pipeline it starts has been stopped by then. A
    // later call replaces a start still waiting.
    void whenDevicesFree(const PipelineOwner &pipeline, std::function<void()> start);
    // Plays the pipeline of its own off this thread (opening a device or reaching a sound server may
    // block); refused runs here if it will not start, unless the pipeline has been stopped by then.
    void play(std::function<void()> refused);
    // Nothing more is shown; the pipeline of its own is stopped off this thread.
    void stop();
    // The pipeline of its own; null when there is none.
    GstElement *pipeline() const;
    // Pipelines stopped and not yet let go of.
    bool stopping() const { return stopping_ > 0; }

    // A posted frame has been taken at the monotonic time it arrived: the next one may come. False
    // when no pipeline is shown.
    bool takeFrame(qint64 arrivedNanoseconds);
    // What the shown pipeline's picture settled on; invalid or 0 until it has.
    QSize negotiatedSize() const;
    double negotiatedRate() const;
    // Frames per second over the last second or so.
    double measuredRate() const { return measuredRate_; }
    void resetRate();

signals:
    void frameArrived(const QImage &frame, qint64 monotonicNanoseconds);
    // An error of the pipeline of its own.
    void streamingError(int code, const QString &message, bool fromSource, bool noSpace, bool lostDevice);

private:
    struct FrameSink;
    void stopped();
    const GstStructure *pictureCaps(GstPtr<GstCaps> &holder) const;

    CallbackGate gate_{this}; // the session's own: stops that have ended
    std::unique_ptr<PipelineOwner> own_;
    // Of the pipeline shown: the gate its frames come through, the pipeline for its caps, and what
    // its frame sink shares with the session.
    std::unique_ptr<CallbackGate> shown_;
    GstPtr<GstElement> shownPipeline_;
    std::shared_ptr<FrameSink> sink_;
    int stopping_ = 0;
    CallbackLink waitingFor_; // the gate of the pipeline the waiting start is for
    std::function<void()> waitingStart_;
    std::vector<qint64> recentFrames_;
    double measuredRate_ = 0;
};
