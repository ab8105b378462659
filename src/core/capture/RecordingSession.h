#pragma once

#include "CaptureTypes.h"
#include "GstPtr.h"
#include "RecordingFile.h"
#include "TCaptureEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <thread>

// What a recording is asked to be when it starts.
struct RecordingPlan {
    QString finalFile;            // the file the user gets
    bool recompressAfter = false; // written raw first, then recompressed into the final file
    // Space reserved ahead in this file (empty: none), of this size, made anew or reused; the
    // recording then writes into it.
    QString preallocFile;
    qint64 preallocBytes = 0;
    bool preallocRecreate = false;
    // The pipeline: the video device's source and caps, the encoders on the fly (empty: raw), the
    // sound device's source through its conversion and input level (empty: no sound), whether that
    // sound is recorded, and where it is played (empty: it is not).
    QString videoSource;
    // The frame grabber's stage (" ! "-ended) at the start of the preview or the recorded branch.
    QString previewStage;
    QString captureStage;
    QString videoEncoder;
    QString audioSource;
    bool recordAudio = false;
    QString audioOutput;
    AudioFormatSpec audioFormat;
    QString audioEncoder;
    bool openDml = true;
};

// How the raw file is recompressed after the capture, as the settings say when it finishes.
struct Recompression {
    QString videoEncoder; // empty: raw I420
    bool audio = false;   // the file holds a sound stream
    QString audioEncoder; // empty: raw samples
    bool openDml = true;
};

// One recording into an AVI file: the file it writes, its pipeline's description, the progress of
// each recorded frame, the free space left, pausing, and finishing — ending the streams, making the
// file whole, moving it out of the reserved file, recompressing. Finishing runs on a worker thread
// of the session's own; everything it reports is posted to the session's thread.
class RecordingSession : public QObject {
    Q_OBJECT
public:
    explicit RecordingSession(RecordingPlan plan);
    // Waits for a finish under way; a recompression is abandoned, keeping the raw recording.
    ~RecordingSession() override;

    const QString &finalFile() const { return plan_.finalFile; }

    // Makes the file the recording writes into, reserving its space when the plan asks for that;
    // false, with the reason logged, when there can be no file.
    bool prepareFile();
    QString pipelineDescription() const;
    // Points the parsed pipeline's writer at the file and watches each recorded frame, each write
    // and the end of the streams.
    void attach(GstElement *pipeline);
    // Closed valves keep the recorded streams from reaching the file.
    void setValvesClosed(GstElement *pipeline, bool closed);

    // Takes the running pipeline and finishes the file on the worker: the streams end at the
    // sources (or where they enter the muxer, when a source does not end), the writer drains, the
    // pipeline stops, the file is made whole and delivered. finished follows on the session's thread.
    void finish(GstPtr<GstElement> pipeline, const Recompression &recompression);
    // A recording that never ran: its file goes.
    void discard();

    // The free space left, over what the recording still needs to end whole.
    static qint64 diskReserve(qint64 bytesPerSecond);

signals:
    // The first frame is on its way into the file: the pipeline has agreed on its picture.
    void started();
    void progress(const TCaptureEngine::FrameInfo &info);
    void errorLogged(const QString &message);
    void warningLogged(const QString &message);
    // The disk is about to fill: the recording should end now, while it still can end whole.
    void diskNearlyFull();
    void preallocStarted();
    void preallocCompleted(bool success);
    void copyStarted();
    void copyCompleted(bool success);
    void recompressStarted();
    void recompressCompleted(bool success);
    void finished(bool success);

private:
    void finishOnWorker(GstPtr<GstElement> pipeline, const Recompression &recompression);
    bool endStreams(GstElement *pipeline, QString &failure);
    bool waitForFirstFrame();
    bool makeWhole(bool ended);
    bool deliver(const Recompression &recompression);
    bool recompress(const Recompression &recompression, const QString &source, const QString &target);
    void noteWrite(qint64 bytes);
    template <class F> void post(F &&f);

    RecordingPlan plan_;
    RecordingFile file_;
    bool preallocated_ = false;
    GstPtr<GstElement> rate_;
    std::atomic<qint64> frames_{0};
    std::atomic<qint64> firstTimestamp_{-1};
    std::atomic<bool> fileFinished_{false}; // the file writer has received the end of the streams
    // Streaming thread: the free-space watch.
    qint64 firstWriteNanoseconds_ = -1;
    qint64 nextSpaceCheck_ = 0;
    bool diskFullPosted_ = false;
    std::atomic<bool> abandon_{false};
    std::thread worker_;
    QPointer<RecordingSession> self_{this};
};
