#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class PipelineOwner;

// Listens to the sound input over GStreamer and hands the samples, mono 32-bit float at 44,100
// samples per second, to the thread that owns it, block by block as the source delivers them. The
// input is a setting (TABVORA_AUDIO_SOURCE, a GStreamer element description, "autoaudiosrc" by
// default), so tests listen to "audiotestsrc". A missing or failing input is reported by failed(),
// after which the input has stopped.
class AudioInput : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 44100;

    explicit AudioInput(QObject *parent = nullptr);
    ~AudioInput() override;

    // Starts listening; false, with failed() emitted, when the input cannot be made. One that
    // cannot be opened is reported by failed() a moment later. Listening again restarts.
    bool start();
    void stop();
    bool listening() const { return pipeline_ != nullptr; }

signals:
    void samplesReady(const QList<float> &block);
    void failed(const QString &message);

private:
    void deliver(const QList<float> &block);
    void fail(const QString &message);

    std::unique_ptr<PipelineOwner> pipeline_;
};
