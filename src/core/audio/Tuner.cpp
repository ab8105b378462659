/*
 * Estimates the pitch of incoming sound and reports steady readings. feed() low-pass filters
 * samples into history_ and calls analyse() every hop_ samples. analyse() hands soundingWindow(),
 * the newest stretch trimmed of leading quiet and attack, to the detector, keeps the run of
 * agreeing estimates in cents, and emits reading() with their median once enough agree. A failed
 * estimate goes to heardNothing(), which emits silence() once after silenceHops_ failures in a
 * row. start() connects the sound input to feed() and resets the state first.
 */
#include "Tuner.h"

#include "AudioInput.h"
#include "TuningNote.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Samples per block when the window is scanned backward for the onset of the sound.
constexpr int onsetBlock = 64;
// Blocks this much quieter than the loudest in the window count as before the sound began.
constexpr double onsetShare = 0.05;

// Takes a copy, so sorting leaves the run's order intact; with an even count the two middle values
// are averaged.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Converts a length given for 44,100 Hz to the actual rate, never below one sample: 256 at 48,000
// Hz gives 279.
int scaled(int samplesAt44100, double sampleRate) {
    return std::max(1, static_cast<int>(std::lround(samplesAt44100 * sampleRate / 44100.0)));
}

} // namespace

// At 44,100 Hz, silenceHops_ is ceil(4410 / 256) = 18 hops and attack_ is 220 samples, and the
// one-pole coefficient is about 0.248.
Tuner::Tuner(double sampleRate, QObject *parent)
    : QObject(parent), detector_(sampleRate), hop_(scaled(hopSamples, sampleRate)),
      longWindow_(scaled(longWindow, sampleRate)), shortWindow_(scaled(shortWindow, sampleRate)),
      silenceHops_(static_cast<int>(std::ceil(silenceSeconds * sampleRate / hop_))),
      attack_(static_cast<int>(attackSeconds * sampleRate)),
      lowpassCoefficient_(1.0 - std::exp(-2.0 * std::numbers::pi * lowpassHertz / sampleRate)) {
    // history_ grows to at most twice longWindow_ before feed() trims it, so reserving that much
    // spares reallocation.
    history_.reserve(static_cast<size_t>(2 * longWindow_));
}

Tuner::~Tuner() = default;

void Tuner::reset() {
    history_.clear();
    lowpass_ = {};
    sinceHop_ = 0;
    lastPeriod_ = 0;
    run_.clear();
    quietHops_ = 0;
    sounding_ = false;
}

void Tuner::feed(std::span<const float> samples) {
    while (!samples.empty()) {
        // Takes only up to the end of the current hop, so a boundary falls at the same sample
        // whatever the block sizes: with hop_ 256 and sinceHop_ 200, a block of 100 gives 56 now
        // and 44 on the next round.
        const size_t take = std::min(samples.size(), static_cast<size_t>(hop_ - sinceHop_));
        for (size_t i = 0; i < take; ++i) {
            double value = samples[i];
            // Two cascaded one-pole stages whose state carries across calls.
            for (double &stage : lowpass_)
                value = stage += lowpassCoefficient_ * (value - stage);
            history_.push_back(static_cast<float>(value));
        }
        samples = samples.subspan(take);
        sinceHop_ += static_cast<int>(take);
        // Trimming only after the history passes twice the long window, down to its newest
        // longWindow_ samples, keeps erasing rare.
        if (history_.size() > 2 * static_cast<size_t>(longWindow_))
            history_.erase(history_.begin(), history_.end() - longWindow_);
        if (sinceHop_ == hop_) {
            sinceHop_ = 0;
            analyse();
        }
    }
}

// The latest stretch of sound to estimate: long enough for eight periods of the last pitch heard,
// and without the quiet before the sound began nor its attack.
std::span<const float> Tuner::soundingWindow() const {
    // The short window is used only when eight periods fit in it: at 44,100 Hz that is a period of
    // at most 256 samples, a pitch of about 172 Hz or higher.
    const int wanted = lastPeriod_ > 0 && lastPeriod_ * 8 <= shortWindow_ ? shortWindow_ : longWindow_;
    const size_t length = std::min(history_.size(), static_cast<size_t>(wanted));
    const std::span<const float> window(history_.data() + history_.size() - length, length);

    std::vector<float> peaks;
    for (size_t end = window.size(); end > 0;) {
        const size_t begin = end > onsetBlock ? end - onsetBlock : 0;
        float peak = 0;
        for (size_t i = begin; i < end; ++i)
            peak = std::max(peak, std::abs(window[i]));
        peaks.push_back(peak);
        end = begin;
    }
    const float loudest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    const float threshold = static_cast<float>(onsetShare) * loudest;
    size_t sounding = 0;
    bool quietBefore = false;
    // Counts loud blocks back from the newest until the first quiet one; when none is quiet, the
    // whole window is kept. With ten loud blocks before a quiet one in a 2048-sample window, start
    // becomes 2048 − 640 = 1408.
    for (float peak : peaks) {
        if (peak < threshold) {
            quietBefore = true;
            break;
        }
        sounding += onsetBlock;
    }
    // sounding counts whole blocks, so it can exceed a window whose oldest block is short.
    size_t start = window.size() - std::min(sounding, window.size());
    if (quietBefore) {
        // The sound began inside the earliest loud block: find it to the sample, since even a few
        // quiet samples in front of a short window pull its estimate by several cents. Then leave
        // out the attack, whose quickly fading partials pull it too.
        while (start < window.size() && std::abs(window[start]) < threshold)
            ++start;
        start = std::min(window.size(), start + static_cast<size_t>(attack_));
    }
    return window.subspan(start);
}

void Tuner::analyse() {
    const std::optional<PitchEstimate> estimate = detector_.detect(soundingWindow());
    if (!estimate) {
        heardNothing();
        return;
    }
    quietHops_ = 0;
    // The period decides which window length the next hop uses.
    lastPeriod_ = detector_.sampleRate() / estimate->frequency;
    const double pitch = centsBetween(440.0, estimate->frequency);
    // An estimate more than agreeingCents from the run's median starts a new run, so a changed
    // note is not blended with the old one.
    if (!run_.empty() && std::abs(pitch - median({run_.begin(), run_.end()})) > agreeingCents)
        run_.clear();
    run_.push_back(pitch);
    if (run_.size() > smoothedEstimates)
        run_.pop_front();
    // Nothing is reported until agreeingEstimates are in the run; after that, every hop reports
    // the median of up to smoothedEstimates.
    if (run_.size() < agreeingEstimates)
        return;

    sounding_ = true;
    const double frequency = detunedFrequency(440.0, median({run_.begin(), run_.end()}));
    const TuningNote note =
        mode_ == Mode::StandardTuning ? nearestOpenString(frequency) : nearestChromaticNote(frequency);
    emit reading(note.name, note.string, frequency, note.cents);
}

void Tuner::heardNothing() {
    run_.clear();
    // Clearing the period makes the next window the long one, which fits any pitch.
    lastPeriod_ = 0;
    // Counts only while a reading is showing; once silenceHops_ failures in a row are reached,
    // sounding_ is cleared, so silence() comes once.
    if (sounding_ && ++quietHops_ >= silenceHops_) {
        sounding_ = false;
        quietHops_ = 0;
        emit silence();
    }
}

bool Tuner::start() {
    // The input is made and connected on the first start only, so repeated starts do not connect
    // feed() twice.
    if (!input_) {
        input_ = std::make_unique<AudioInput>();
        connect(input_.get(), &AudioInput::samplesReady, this, [this](const QList<float> &block) {
            feed(std::span<const float>(block.constData(), block.size()));
        });
        connect(input_.get(), &AudioInput::failed, this, &Tuner::inputFailed);
    }
    // Forgets earlier sound so it is not mixed into the new readings.
    reset();
    return input_->start();
}

void Tuner::stop() {
    if (input_)
        input_->stop();
}

bool Tuner::listening() const {
    return input_ && input_->listening();
}
