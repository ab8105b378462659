#pragma once

#include "GstPtr.h"

#include <QImage>
#include <QLatin1String>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <vector>

// The running pipeline that shows the picture: the preview, or a recording's pipeline with its
// preview branch. Its frames and errors come on GStreamer's threads and are posted to the
// session's thread, where they are announced. It also measures the frame rate received.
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
    // The running pipeline; null when none runs.
    GstElement *pipeline() const { return pipeline_.get(); }

    // A posted frame has been taken at the monotonic time it arrived: the next one may come. False
    // when no pipeline runs.
    bool takeFrame(qint64 arrivedNanoseconds);
    // Frames per second over the last second or so.
    double measuredRate() const { return measuredRate_; }
    void resetRate();

signals:
    void frameArrived(const QImage &frame, qint64 monotonicNanoseconds);
    void streamingError(int code, const QString &message, bool fromSource, bool noSpace);

private:
    void attachFrameSink(GstElement *pipeline);
    void watchErrors(GstElement *pipeline);

    GstPtr<GstElement> pipeline_;
    std::atomic<bool> framePending_{false};
    QPointer<PreviewSession> self_{this};
    std::vector<qint64> recentFrames_;
    double measuredRate_ = 0;
};
