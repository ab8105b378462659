#pragma once

#include "CallbackGate.h"
#include "CaptureTypes.h"
#include "GstPtr.h"
#include "TCaptureEngine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

class PipelineOwner;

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

// One recording into an AVI file: the file it writes, its pipeline (which it owns, and which the
// preview shows), the progress of each recorded frame, the free space left, pausing, and finishing:
// ending the streams, making the file whole, moving it out of the reserved file, recompressing.
// The streams end on the session's thread, driven by what the pipeline reports; the pipeline then
// stops off it, and the file is finished on a worker thread of the session's own. Everything the
// pipeline's threads and the worker report is posted to the session's thread through a gate:
// progress through one that closes once the recording ends, the rest through the pipeline's and
// the session's own.
class RecordingSession : public QObject {
    Q_OBJECT
public:
    explicit RecordingSession(RecordingPlan plan);
    // A finish under way is completed here, waiting for it (the program is ending); a recompression
    // is abandoned, keeping the raw recording.
    ~RecordingSession() override;

    const QString &finalFile() const { return plan_.finalFile; }

    // Makes the file the recording writes into, reserving its space when the plan asks for that;
    // false, with the reason logged, when there can be no file.
    bool prepareFile();
    QString pipelineDescription() const;
    // Takes the parsed pipeline: its writer is pointed at the file, and each recorded frame, each
    // write, the end of the streams and the errors are watched. Its owner is handed back so that
    // other callbacks are attached through it before it plays.
    PipelineOwner &take(GstPtr<GstElement> pipeline);
    GstElement *pipeline() const;
    // Plays the pipeline taken off this thread (opening a device or reaching a sound server may
    // block); refused runs here if it will not start, unless the pipeline has been stopped by then.
    void play(std::function<void()> refused);
    // Closed valves keep the recorded streams from reaching the file.
    void setValvesClosed(bool closed);

    // Ends the recording: the streams end at the sources (or where they enter the muxer, when a
    // source does not end), the writer drains, the pipeline stops, and the file is made whole and
    // delivered on the worker. finished follows on the session's thread.
    void finish(const Recompression &recompression);
    // A recording that never ran: its pipeline stops and its file goes.
    void discard();

    // The free space left, over what the recording still needs to end whole.
    static qint64 diskReserve(qint64 bytesPerSecond);

    // The end's waits have each a time limit; when it has passed (public, so that tests need not
    // wait for it): the first frame is given up on, or the streams have not ended where asked.
    void endTimeout();

signals:
    // The first frame is on its way into the file: the pipeline has agreed on its picture.
    void started();
    void progress(const TCaptureEngine::FrameInfo &info);
    // An error of the pipeline while it records.
    void streamingError(int code, const QString &message, bool fromSource, bool noSpace, bool lostDevice);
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
    // What the pipeline's callbacks share with the session.
    struct Stream;
    enum class Phase { Recording, AwaitingFirstFrame, EndingAtSources, EndingAtValves, Stopping, Delivering };
    void attachProbes();
    void handle(GstMessage *message);
    void firstFrame();
    void endAtSources();
    void endAtValves();
    void fileEnded();
    void streamsEnded();
    void deliverOnWorker();
    void endHere();
    void deliverFile(bool ended);
    bool makeWhole(bool ended);
    bool deliver(const Recompression &recompression);
    bool recompress(const Recompression &recompression, const QString &source, const QString &target);
    template <class F> void post(F f);

    RecordingPlan plan_;
    Recompression recompression_;
    std::shared_ptr<Stream> stream_;
    bool preallocated_ = false;
    bool played_ = false;
    Phase phase_ = Phase::Recording;
    QString failure_; // of the writing side, while the streams end
    QTimer endTimer_;
    std::atomic<bool> abandon_{false};
    std::thread worker_;
    CallbackGate gate_{this};
    CallbackGate announce_{this};
    // Last: stopped, its callbacks disconnected, before anything above goes.
    std::unique_ptr<PipelineOwner> pipeline_;
};
