#pragma once

#include "SoundMixer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class PipelineOwner;

// What a beat clock sounds: one sound for each beat of a bar that repeats (null for a silent beat),
// and a tag its beats carry back, so that their owner knows what was heard.
struct BeatSounds {
    std::vector<MixerSamples> beats;
    quint64 tag = 0;
};

// One beat as it went into the stream.
struct BeatEvent {
    qint64 number = 0;       // counted from the start, the first beat is 0
    int step = 0;            // its place in the bar
    qint64 frame = 0;        // the stream's frame at which its first sample sits
    qint64 streamTimeNs = 0; // the same as stream time
    bool sounded = false;    // a sound was mixed in (not muted, not a silent beat)
    quint64 tag = 0;         // the tag of the sounds it took
};
Q_DECLARE_METATYPE(BeatEvent)

// The beat's arithmetic, apart from any pipeline: a continuous stream of interleaved stereo 16-bit
// frames at 44,100 per second into which each beat's sound is mixed at its exact frame. Beat times
// are kept in 1/65,536ths of a frame, so that no rounding piles up over any length of playing. The
// owner's thread sets the tempo, the sounds and on or off; the streaming thread renders. A change
// is picked up at the start of the next rendered buffer and so takes effect from the next beat not
// yet in the stream.
class BeatRenderer {
public:
    static constexpr int sampleRate = SoundMixer::sampleRate;
    static constexpr int channels = SoundMixer::channels;
    static constexpr int fractionBits = 16;

    // A metronome's new click cuts the one still sounding; a strummed stroke rings on into the next.
    enum class Overlap { Cut, Ring };
    // The first beat sounds one interval after the start, or at once.
    enum class FirstBeat { AfterInterval, Now };

    explicit BeatRenderer(Overlap overlap) : overlap_(overlap) {}

    // The owner's thread.
    void setInterval(double seconds);
    // fromFirstStep: the bar starts again at its first step with the next beat.
    void setSounds(std::shared_ptr<const BeatSounds> sounds, bool fromFirstStep = false);
    void setMuted(bool muted);
    void start(FirstBeat first);
    // No more beats; what still sounds is silenced.
    void stop();

    // The streaming thread: the next out.size() / channels frames, and the beats that fell in them.
    void render(std::span<qint16> out, std::vector<BeatEvent> &beats);
    qint64 framesRendered() const { return frame_; }

private:
    struct Shared {
        qint64 interval = 0; // in fractions of a frame
        std::shared_ptr<const BeatSounds> sounds;
        quint64 soundsGeneration = 0;
        bool restartBar = false;
        bool muted = false;
        bool running = false;
        quint64 startGeneration = 0;
        FirstBeat first = FirstBeat::AfterInterval;
    };
    void pickUpChanges();
    void beatAt(qint64 frame, std::vector<BeatEvent> &beats);
    template <class F> void change(F &&edit);

    const Overlap overlap_;
    // Written by the owner's thread under the lock; `changed` tells the streaming thread to look.
    std::mutex lock_;
    Shared pending_;
    std::atomic<bool> changed_{false};

    // The streaming thread's own.
    Shared now_;
    quint64 startSeen_ = 0;
    quint64 soundsSeen_ = 0;
    qint64 frame_ = 0;      // the next frame to render
    qint64 nextBeat_ = -1;  // in fractions of a frame; -1 while stopped
    qint64 lastBeat_ = -1;  // likewise, the last beat rendered
    qint64 beatNumber_ = 0; // of the next beat
    int step_ = 0;          // of the next beat in the bar
    std::vector<MixerVoice> voices_;
};

// A beat that holds under load: one continuous audio stream to the program's audio output, rendered
// by a BeatRenderer on GStreamer's streaming thread (at a raised real-time priority where the system
// allows it), never by a timer. The window thread only sets tempo, sounds and on or off. Each beat
// is reported back on the clock's thread with its stream time (handed from the streaming thread to
// a reporting thread without a lock, so that no lock of the window's ever holds the stream up);
// outputPosition() says where the output is, so the window can show a beat when it is heard.
class BeatClock : public QObject {
    Q_OBJECT
public:
    using Overlap = BeatRenderer::Overlap;
    using FirstBeat = BeatRenderer::FirstBeat;
    // 10 ms a buffer; the device keeps 100 ms queued, so that a streaming thread held up by a busy
    // machine for less than that is never heard.
    static constexpr int framesPerBuffer = 441;
    static constexpr qint64 deviceBufferUs = 100000;
    static constexpr qint64 deviceLatencyUs = 10000;

    explicit BeatClock(Overlap overlap, QObject *parent = nullptr);
    ~BeatClock() override;

    // Kept from one start to the next.
    void setInterval(double seconds);
    void setSounds(std::shared_ptr<const BeatSounds> sounds, bool fromFirstStep = false);
    void setMuted(bool muted);
    // Starts the output when it is not running and beats from the next frame on; false (and
    // outputError) when the output cannot be started.
    bool start(FirstBeat first);
    // Silences the beat at once and lets the output go.
    void stop();
    bool isRunning() const { return pipeline_ != nullptr; }

    // Where the output is in the stream's time, in nanoseconds; -1 when not known.
    qint64 outputPosition() const;
    // How long until the output reaches a stream time, in nanoseconds (0 when it has).
    qint64 untilHeard(qint64 streamTimeNs) const;
    // The running output (null while stopped); its sink is named "output".
    PipelineOwner *output() const { return pipeline_.get(); }

signals:
    void beat(const BeatEvent &event);
    void outputError(const QString &message);

private:
    struct Mailbox;
    struct Reporter;
    struct Output;
    void report(const std::vector<BeatEvent> &beats);
    void reportError(const QString &message);

    Overlap overlap_;
    double interval_ = 1.0;
    std::shared_ptr<const BeatSounds> sounds_;
    bool muted_ = false;
    // Each output has a renderer of its own: a stopped output's streaming thread may still be
    // finishing a buffer while the next one starts.
    std::shared_ptr<BeatRenderer> renderer_;
    // Goes after the pipeline, whose gate then drops what it still reports.
    std::unique_ptr<Reporter> reporter_;
    std::unique_ptr<PipelineOwner> pipeline_;
};
