#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <span>
#include <vector>

class PipelineOwner;

// A sound in the mixer's format: interleaved stereo, 44,100 frames per second, 16 bits. Shared
// between the voices that play it.
using MixerSamples = std::shared_ptr<const std::vector<qint16>>;

// One sound playing in the mixer.
struct MixerVoice {
    quint64 id = 0;
    MixerSamples samples;
    std::size_t position = 0; // the next sample (not frame) to mix

    std::size_t remaining() const {
        return samples ? samples->size() - std::min(position, samples->size()) : 0;
    }
};

// The mixing step: `out` becomes the sum of the next out.size() samples of every voice, clipped to
// 16 bits (a voice that runs out adds silence), and each voice moves on past what it gave.
void mixVoices(std::span<qint16> out, std::span<MixerVoice> voices);

// The voice that gives way when one more would exceed the cap: the one nearest its end among those
// that have sounded for at least `graceSamples`, so that a hit just made is never the one cut. When
// every voice has only just started, the one that has sounded longest. -1 when there are none.
std::ptrdiff_t voiceToDrop(std::span<const MixerVoice> voices, std::size_t graceSamples);

// Plays many sounds at once, each running to its end: the voices are mixed here into one stream
// that GStreamer pulls in small buffers, so a new sound starts within a few milliseconds and never
// cuts another off (unlike AudioService, whose clips replace each other). The output is the audio
// service's setting (TABVORA_AUDIO_SINK). GStreamer's streaming thread does the mixing; what it has
// to tell is posted to the mixer's own thread as the signals below.
class SoundMixer : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 44100;
    static constexpr int channels = 2;
    static constexpr int framesPerBuffer = 256; // about 6 ms
    static constexpr int defaultVoiceCap = 16;

    explicit SoundMixer(QObject *parent = nullptr, int voiceCap = defaultVoiceCap);
    ~SoundMixer() override;

    // A PCM WAVE file (8 or 16 bits, any rate, mono or more channels) in the mixer's format; null
    // when the bytes are no such file or hold no samples.
    static MixerSamples decode(const QByteArray &wave);

    // Starts a voice playing the sound; answers its id, or 0 when there is nothing to play or the
    // output cannot be started.
    quint64 play(const MixerSamples &sound);

    // True from play() until the voice's end (or its being dropped) has been reported.
    bool isActive(quint64 voice) const { return active_.contains(voice); }
    int activeVoiceCount() const { return static_cast<int>(active_.size()); }
    int voiceCap() const { return voiceCap_; }

    // Starts the output ahead of the first sound, so that it is not late.
    void prepare();
    // Silences every voice and lets the output go; the next play() starts it again.
    void stop();

signals:
    // The voice's first samples went to the output.
    void voiceStarted(quint64 voice);
    // The voice played to its end, was dropped over the cap, or was silenced by stop().
    void voiceFinished(quint64 voice);
    void playbackError(const QString &message);

private:
    struct Output;
    bool ensureOutput();
    void report(const std::vector<quint64> &started, const std::vector<quint64> &finished);
    void reportError(const QString &message);
    void dropOutput();
    void finishAll();

    // The running output: its pipeline, and what the pipeline's streaming thread shares with it.
    std::unique_ptr<PipelineOwner> pipeline_;
    std::shared_ptr<Output> output_;
    QSet<quint64> active_;
    quint64 nextVoice_ = 1;
    int voiceCap_;
};
