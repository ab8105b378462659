#pragma once

#include "PitchDetector.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <span>
#include <vector>

class AudioInput;

// The guitar tuner without its window: samples go in (from the sound input, or from anyone calling
// feed()), readings come out. Every hop the pitch of the latest stretch of sound is estimated; a
// reading is reported once a few estimates in a row agree within a few cents, as the median of the
// latest agreeing ones, so that the needle rests instead of trembling. When the sound has been gone
// for a moment, silence() is reported once.
class Tuner : public QObject {
    Q_OBJECT
public:
    // Standard tuning names the nearest open string, chromatic the nearest note of the scale.
    enum class Mode { StandardTuning, Chromatic };

    static constexpr int hopSamples = 256;       // at 44,100 samples per second, 5.8 ms
    static constexpr int longWindow = 4096;      // for low notes: about eight periods of the low E
    static constexpr int shortWindow = 2048;     // for the rest
    static constexpr int agreeingEstimates = 3;  // in a row, before a reading is reported
    static constexpr int smoothedEstimates = 5;  // the median of at most these is reported
    static constexpr double agreeingCents = 5.0; // how far an estimate may be from the others
    static constexpr double silenceSeconds = 0.1;
    static constexpr double attackSeconds = 0.005; // left out of the estimates
    // The sound is smoothed above the highest pitch a little: upper partials and noise, which
    // only disturb the estimate, are weakened.
    static constexpr double lowpassHertz = 2000.0;

    explicit Tuner(QObject *parent = nullptr) : Tuner(44100.0, parent) {}
    explicit Tuner(double sampleRate, QObject *parent = nullptr);
    ~Tuner() override;

    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }
    double sampleRate() const { return detector_.sampleRate(); }

    // Takes samples of the sound, mono, full scale ±1, in any block size; the hops are counted
    // across blocks, so a reading comes at the same sample whatever the blocks were.
    void feed(std::span<const float> samples);
    // Forgets the sound heard so far.
    void reset();

    // Listens to the sound input (AudioInput); false, with inputFailed() emitted, when it cannot.
    bool start();
    void stop();
    bool listening() const;

signals:
    // note: "E2", "C#3"; string: the open string of that note (1–6), 0 when none is; frequency in
    // Hz; cents: the deviation from the note, negative when flat.
    void reading(const QString &note, int string, double frequency, double cents);
    void silence();
    void inputFailed(const QString &message);

private:
    void analyse();
    std::span<const float> soundingWindow() const;
    void heardNothing();

    PitchDetector detector_;
    Mode mode_ = Mode::StandardTuning;
    int hop_;
    int longWindow_;
    int shortWindow_;
    int silenceHops_;
    int attack_;
    double lowpassCoefficient_;
    std::array<double, 2> lowpass_{}; // two one-pole stages
    std::vector<float> history_;      // the latest samples, the newest last
    int sinceHop_ = 0;
    double lastPeriod_ = 0;  // samples; 0 before any estimate
    std::deque<double> run_; // the latest agreeing estimates, in cents above A4
    int quietHops_ = 0;
    bool sounding_ = false;
    std::unique_ptr<AudioInput> input_;
};
