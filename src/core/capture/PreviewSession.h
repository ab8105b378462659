#pragma once

#include "GstPtr.h"

#include <QImage>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <memory>
#include <vector>

// The running pipeline that shows the picture: the preview, or a recording's pipeline with its
// preview branch. Its frames and errors come on GStreamer's threads and are posted to the
// session's thread, where they are announced only while that pipeline is still the session's: a
// pipeline stopped or handed over says nothing more. It also measures the frame rate received.
class PreviewSession : public QObject {
    Q_OBJECT
public:
    PreviewSession();
    ~PreviewSession() override;

    // The branch every running pipeline ends its picture in: the frame sink.
    static QLatin1String frameBranch();

    // Plays the pipeline, which holds the frame sink; false, dropping it, when it will not start.
    bool run(GstPtr<GstElement> pipeline);
    void stop();
    // Hands the running pipeline over, still playing (a recording finishing elsewhere); its frames
    // and errors are no longer the session's.
    GstPtr<GstElement> release();
    // The running pipeline; null when none runs.
    GstElement *pipeline() const { return pipeline_.get(); }

    // A posted frame has been taken at the monotonic time it arrived: the next one may come. False
    // when no pipeline runs.
    bool takeFrame(qint64 arrivedNanoseconds);
    // What the running pipeline's picture settled on; invalid or 0 until it has.
    QSize negotiatedSize() const;
    double negotiatedRate() const;
    // Frames per second over the last second or so.
    double measuredRate() const { return measuredRate_; }
    void resetRate();

signals:
    void frameArrived(const QImage &frame, qint64 monotonicNanoseconds);
    // An error of the running pipeline; lostDevice: its source can no longer read the device.
    void streamingError(int code, const QString &message, bool fromSource, bool noSpace, bool lostDevice);

private:
    struct Link;
    void attachFrameSink(GstElement *pipeline, const std::shared_ptr<Link> &link);
    void watchErrors(GstElement *pipeline, const std::shared_ptr<Link> &link);
    const GstStructure *pictureCaps(GstPtr<GstCaps> &holder) const;

    GstPtr<GstElement> pipeline_;
    // What the running pipeline's callbacks share with the session; replaced with each pipeline.
    std::shared_ptr<Link> link_;
    QPointer<PreviewSession> self_{this};
    std::vector<qint64> recentFrames_;
    double measuredRate_ = 0;
};
