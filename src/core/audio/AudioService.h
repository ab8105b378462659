#pragma once

#include "WaveFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Plays short sounds over GStreamer without waiting for them: a new sound cuts off the one still
// playing. The output is a setting (TABVORA_AUDIO_SINK, a GStreamer element description,
// "autoaudiosink" by default), so tests run real pipelines into "fakesink" without sound hardware.
// Notifications come from GStreamer's threads and are delivered as queued signals on the thread
// that owns the service.
class AudioService : public QObject {
    Q_OBJECT
public:
    explicit AudioService(QObject *parent = nullptr);
    ~AudioService() override;

    // Plays a WAVE file held in memory. False, playing nothing, when the bytes are not a PCM
    // WAVE file or the output cannot be started.
    bool playClip(const QByteArray &wave);
    // Plays a WAVE file; false when it cannot be read or played.
    bool playFile(const QString &path);

    // Starts the output ahead of the first sound, so that it is not late.
    void prepare();

    static QString outputDescription();

signals:
    // A clip's first samples reached the output; the time is CLOCK_MONOTONIC in nanoseconds.
    void clipStarted(qint64 monotonicNanoseconds);
    void playbackError(const QString &message);

private:
    struct Pipeline;
    bool ensurePipeline();
    bool push(const WaveData &data, bool announce);
    void reportClipStarted(qint64 monotonicNanoseconds);
    void reportError(const QString &message);

    std::unique_ptr<Pipeline> pipeline_;
    qint64 playingUntil_ = 0; // monotonic ns when the current clip ends
};

// The program's one audio service, made on first use on the calling (window) thread.
AudioService &audioService();
