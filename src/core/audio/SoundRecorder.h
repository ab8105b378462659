#pragma once

#include <QObject>
#include <QString>

#include <memory>

class PipelineOwner;
// The state a recording shares with GStreamer's threads.
struct SoundRecording;

// Records from the sound input into a WAVE file that already holds the recorder's header template
// (see WaveTemplate.h): the header's format fields decide the format of the samples, which are
// appended after it. The input is a setting (TABVORA_AUDIO_SOURCE, a GStreamer element
// description, "autoaudiosrc" by default), so tests record from "audiotestsrc".
//
// The samples are written by GStreamer's streaming thread; the caller's thread never waits on the
// pipeline: a stopped pipeline winds down on a worker while the file is already finished. Progress
// and failures are delivered as queued signals on the thread that owns the recorder.
class SoundRecorder : public QObject {
    Q_OBJECT
public:
    explicit SoundRecorder(QObject *parent = nullptr);
    // Closes without saving (see close()).
    ~SoundRecorder() override;

    // Starts recording into the WAVE file at path, replacing any samples after its header. Throws
    // with the reason when the file is not a header template that can be written, or the input
    // cannot be started; nothing is recording then.
    void start(const QString &path);
    // Ends the recording and makes the file whole: its header gets the real sizes. Throws when
    // nothing is recording, or when the recording failed on its way (the input broke off, the disk
    // filled up): the file then holds, whole, what was recorded until then.
    void stop();
    // Abandons a recording under way without saving it: the file keeps its header alone. Does
    // nothing when nothing is recording.
    void close();

    bool isRecording() const { return static_cast<bool>(session_); }
    // Sample bytes written into the file so far by the recording under way.
    qint64 recordedBytes() const;
    // How long the recording under way has run, by the samples in the file.
    double recordedSeconds() const;
    // The loudest sample the input sent last, 0 (silence) to 1 (full scale).
    double inputLevel() const;

signals:
    // Samples have reached the file: dataBytes in all so far.
    void progress(qint64 dataBytes);
    // The recording broke off (the input failed, the disk is full); stop() reports it again.
    void failed(const QString &reason);

private:
    std::shared_ptr<SoundRecording> session_;
    // Stopped when the recording ends (on a worker: the caller never waits for it), which closes its
    // gate: nothing of the recording reaches the recorder after that.
    std::unique_ptr<PipelineOwner> pipeline_;
};
