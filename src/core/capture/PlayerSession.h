#pragma once

#include "GstPtr.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class PipelineOwner;

// One clip played from a file: uridecodebin, its picture converted to RGB for the frame sink, its
// sound through scaletempo (other speeds keep the pitch) to the volume element "outputvolume" and
// the sound output. Frames come on GStreamer's threads and are posted to the session's thread
// through the pipeline's gate; the end of the stream, state changes and errors are read off its
// bus there. Only the newest frame waits there: a busy window never holds playback up, and a
// flushing seek throws away what was waiting. A stopped clip says nothing more.
class PlayerSession : public QObject {
    Q_OBJECT
public:
    struct StreamInfo {
        qint64 durationNs = 0;
        qint64 frameCount = 0;
        double frameRate = 0; // 0: the stream did not say
        QSize videoSize;
        bool hasVideo = false;
    };

    PlayerSession(const QString &file, double volume, const QString &soundOutput);
    ~PlayerSession() override;

    // Whether GStreamer recognises what the file holds as something it might play, from the file's
    // first bytes; the streams themselves are only found once the session has started.
    bool recognised() const;
    // Starts showing the clip paused at its first frame; prerolled() follows. False when the
    // pipeline refuses at once.
    bool start();
    void setPlaying(bool playing);
    // Stops the pipeline for good, off this thread; nothing more is announced.
    void stop();
    // An accurate flushing seek at this rate: forwards from the position, or backwards from it to
    // the start. False when the streams refuse it.
    bool seek(double rate, qint64 positionNs);
    // The stream time being played; -1 when unknown.
    qint64 positionNs() const;
    // What the prerolled streams say of themselves.
    StreamInfo streamInfo() const;
    void setVolume(double linear);
    GstElement *pipeline() const;

signals:
    void frameArrived(const QImage &frame, qint64 streamTimeNs);
    // All streams are ready to play: once after start(), and again after every seek.
    void prerolled();
    void playing();
    void durationChanged();
    void ended();
    void failed(const QString &message);

private:
    struct Link;
    using LinkPtr = std::shared_ptr<Link>;
    // Streaming thread: the decoder has found a stream.
    static void addBranch(GstElement *decoder, GstPad *pad, gpointer data);
    void attachFrameSink(GstElement *branch);
    static void keepNewest(Link &link, GstSample *pulled);
    void takeFrame();
    void handle(GstMessage *message);

    QString file_;
    // What the pipeline's callbacks share with the session.
    LinkPtr link_;
    std::unique_ptr<PipelineOwner> pipeline_;
};
