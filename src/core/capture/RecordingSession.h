#pragma once

#include "CaptureTypes.h"
#include "GstPtr.h"
#include "TCaptureEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

// What a recording is asked to be when it starts.
struct RecordingPlan {
    QString finalFile;            // the file the user gets
    bool recompressAfter = false; // written raw first, then recompressed into the final file
    // A file made ahead to write into first (empty: none), of this size, made anew or reused.
    QString preallocFile;
    qint64 preallocBytes = 0;
    bool preallocRecreate = false;
    // The pipeline: the video device's source and caps, the encoders on the fly (empty: raw) and
    // the sound device's source (empty: no sound).
    QString videoSource;
    QString videoEncoder;
    QString audioSource;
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
// each recorded frame, pausing, and finishing the file — ending the streams, copying out of the
// preallocated file, recompressing. The pipeline itself runs in the engine's preview session, which
// stops it before this session ends.
class RecordingSession : public QObject {
    Q_OBJECT
public:
    explicit RecordingSession(RecordingPlan plan);
    ~RecordingSession() override;

    const QString &finalFile() const { return plan_.finalFile; }

    // Makes the preallocated file when the plan asks for one; the recording then writes into it.
    void preparePreallocatedFile();
    QString pipelineDescription() const;
    // Points the parsed pipeline's file writer at the file and watches each recorded frame and the
    // end of the streams.
    void attach(GstElement *pipeline);
    // Closed valves keep the recorded streams from reaching the file.
    void setValvesClosed(GstElement *pipeline, bool closed);

    // Ends the streams where they enter the muxer and waits for the file to be written whole;
    // false when it was not, or holds no frame.
    bool finishFile(GstElement *pipeline);
    // Once the pipeline has stopped: copies out of the preallocated file and recompresses, as
    // planned; a file that failed keeps what was written under an ".incomplete" name.
    bool deliverFile(bool success, const Recompression &recompression);

signals:
    void progress(const TCaptureEngine::FrameInfo &info);
    void errorLogged(const QString &message);
    void preallocStarted();
    void preallocCompleted(bool success);
    void copyStarted();
    void copyCompleted(bool success);
    void recompressStarted();
    void recompressCompleted(bool success);

private:
    bool createPreallocFile() const;
    bool recompress(const Recompression &recompression);

    RecordingPlan plan_;
    QString writtenFile_; // what the pipeline writes: the final file, the preallocated one or a raw one
    bool throughPrealloc_ = false;
    GstPtr<GstElement> rate_;
    std::atomic<qint64> frames_{0};
    std::atomic<qint64> firstTimestamp_{-1};
    std::atomic<bool> fileFinished_{false}; // the file writer has received the end of the streams
    QPointer<RecordingSession> self_{this};
};
