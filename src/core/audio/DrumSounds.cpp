#include "DrumSounds.h"

#include "WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr double twoPi = 2 * std::numbers::pi;

using Signal = std::vector<double>;

Signal silence(double seconds) {
    return Signal(static_cast<std::size_t>(seconds * sampleRate), 0.0);
}

double timeOf(std::size_t i) {
    return static_cast<double>(i) / sampleRate;
}

// White noise from a fixed seed, so that every build writes the same files.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// A second-order filter after the well-known audio equaliser cookbook formulas.
class Biquad {
public:
    static Biquad highPass(double hz, double q = std::numbers::sqrt2 / 2) {
        const auto [w, alpha] = angles(hz, q);
        const double c = std::cos(w);
        return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad lowPass(double hz, double q = std::numbers::sqrt2 / 2) {
        const auto [w, alpha] = angles(hz, q);
        const double c = std::cos(w);
        return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad bandPass(double hz, double q) {
        const auto [w, alpha] = angles(hz, q);
        return Biquad(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
    }

    double operator()(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}
    static std::pair<double, double> angles(double hz, double q) {
        const double w = twoPi * hz / sampleRate;
        return {w, std::sin(w) / (2 * q)};
    }

    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A struck membrane: a sine whose pitch falls quickly from `fromHz` towards `toHz` as the head
// relaxes, dying away at `decay` per second.
void addHead(Signal &out, double fromHz, double toHz, double pitchFall, double decay, double gain) {
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = timeOf(i);
        phase += twoPi * (toHz + (fromHz - toHz) * std::exp(-pitchFall * t)) / sampleRate;
        out[i] += gain * std::exp(-decay * t) * std::sin(phase);
    }
}

// Noise through filters, dying away at `decay` per second: snare wires, stick clicks, cymbal wash.
void addNoise(Signal &out, std::vector<Biquad> filters, double decay, double gain, std::uint32_t seed) {
    Noise noise(seed);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double x = noise.next();
        for (Biquad &filter : filters)
            x = filter(x);
        out[i] += gain * std::exp(-decay * timeOf(i)) * x;
    }
}

// Cymbal metal: square waves at inharmonic frequencies (the analogue drum machines' recipe) give a
// dense clangorous spectrum; the high-pass keeps its bright part.
void addMetal(Signal &out, std::initializer_list<double> hz, double highPassHz, double decay, double gain) {
    Biquad first = Biquad::highPass(highPassHz);
    Biquad second = Biquad::highPass(highPassHz);
    std::vector<double> phases(hz.size(), 0.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double x = 0;
        std::size_t k = 0;
        for (double frequency : hz) {
            phases[k] = std::fmod(phases[k] + frequency / sampleRate, 1.0);
            x += phases[k] < 0.5 ? 1.0 : -1.0;
            ++k;
        }
        out[i] += gain * std::exp(-decay * timeOf(i)) * second(first(x / static_cast<double>(hz.size())));
    }
}

// A bell-like ping of sine partials, the ride's defined note.
void addPartials(Signal &out, std::initializer_list<double> hz, double decay, double gain) {
    double weight = 1;
    for (double frequency : hz) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = timeOf(i);
            out[i] += gain * weight * std::exp(-decay * (1 + frequency / 4000) * t) *
                      std::sin(twoPi * frequency * t);
        }
        weight *= 0.7;
    }
}

// Normalised to a common loudness, faded at both ends so that neither clicks, as 16-bit samples.
QByteArray toWave(Signal signal) {
    double peak = 0;
    for (double x : signal)
        peak = std::max(peak, std::abs(x));
    const double scale = peak > 0 ? 0.89 / peak : 0;
    const std::size_t fadeIn = sampleRate / 5000; // 0.2 ms
    const std::size_t fadeOut = sampleRate / 200; // 5 ms
    QByteArray samples;
    samples.reserve(static_cast<qsizetype>(signal.size() * 2));
    for (std::size_t i = 0; i < signal.size(); ++i) {
        double gain = scale;
        if (i < fadeIn)
            gain *= static_cast<double>(i) / fadeIn;
        if (signal.size() - i < fadeOut)
            gain *= static_cast<double>(signal.size() - i) / fadeOut;
        const auto sample =
            static_cast<std::int16_t>(std::lround(std::clamp(signal[i] * gain, -1.0, 1.0) * 32767));
        samples.append(static_cast<char>(sample & 0xff));
        samples.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return makeWaveFile({1, sampleRate, 16}, samples);
}

Signal hiHat(double seconds, double decay) {
    Signal s = silence(seconds);
    addMetal(s, {317, 465, 565, 800, 826, 1222}, 7000, decay, 1.0);
    addNoise(s, {Biquad::highPass(7500), Biquad::highPass(7500)}, decay * 1.2, 0.45, 0x4a1f);
    return s;
}

Signal tom(double seconds, double hz, double decay) {
    Signal s = silence(seconds);
    addHead(s, hz * 1.45, hz, 18, decay, 1.0);
    addHead(s, hz * 1.6 * 1.3, hz * 1.6, 22, decay * 1.8, 0.25); // the head's second mode
    addNoise(s, {Biquad::bandPass(1200, 0.8)}, 60, 0.25, 0x7d3);
    return s;
}

} // namespace

QString drumFileName(Drum drum) {
    switch (drum) {
    case Drum::Kick:
        return QStringLiteral("drum-kick.wav");
    case Drum::Snare:
        return QStringLiteral("drum-snare.wav");
    case Drum::ClosedHiHat:
        return QStringLiteral("drum-hihat-closed.wav");
    case Drum::OpenHiHat:
        return QStringLiteral("drum-hihat-open.wav");
    case Drum::HighTom:
        return QStringLiteral("drum-tom-high.wav");
    case Drum::MiddleTom:
        return QStringLiteral("drum-tom-middle.wav");
    case Drum::FloorTom:
        return QStringLiteral("drum-tom-floor.wav");
    case Drum::Crash:
        return QStringLiteral("drum-crash.wav");
    case Drum::Ride:
        return QStringLiteral("drum-ride.wav");
    }
    return {};
}

QByteArray drumSound(Drum drum) {
    switch (drum) {
    case Drum::Kick: {
        // A deep thump falling to about 50 Hz, with the beater's short click on top.
        Signal s = silence(0.55);
        addHead(s, 165, 50, 28, 7.5, 1.0);
        addNoise(s, {Biquad::bandPass(2500, 1.2)}, 320, 0.35, 0x1b5);
        return toWave(s);
    }
    case Drum::Snare: {
        // The head's tone under the rattle of the wires.
        Signal s = silence(0.35);
        addHead(s, 260, 190, 45, 20, 0.8);
        addHead(s, 360, 330, 45, 26, 0.35);
        addNoise(s, {Biquad::highPass(1800), Biquad::lowPass(9500)}, 13, 0.75, 0x5eed);
        return toWave(s);
    }
    case Drum::ClosedHiHat:
        return toWave(hiHat(0.12, 45));
    case Drum::OpenHiHat:
        return toWave(hiHat(0.7, 5.5));
    case Drum::HighTom:
        return toWave(tom(0.7, 196, 6.5));
    case Drum::MiddleTom:
        return toWave(tom(0.85, 147, 5.5));
    case Drum::FloorTom:
        return toWave(tom(1.1, 98, 4.2));
    case Drum::Crash: {
        // A bright wash that swells out of the stick's hit and rings for seconds.
        Signal s = silence(2.8);
        addMetal(s, {285, 403, 521, 632, 758, 1011, 1187}, 3800, 1.6, 0.8);
        addNoise(s, {Biquad::highPass(4200), Biquad::lowPass(13000)}, 1.7, 0.9, 0xc4a5);
        addNoise(s, {Biquad::bandPass(3200, 1.0)}, 30, 0.4, 0x2f1);
        return toWave(s);
    }
    case Drum::Ride: {
        // A clear ping over a quieter shimmer.
        Signal s = silence(2.4);
        addPartials(s, {612, 1543, 2387, 3470, 5120}, 1.4, 0.5);
        addMetal(s, {371, 529, 743, 911, 1193}, 6000, 1.5, 0.35);
        addNoise(s, {Biquad::highPass(6000)}, 2.0, 0.15, 0x91de);
        addNoise(s, {Biquad::bandPass(5000, 2.0)}, 80, 0.3, 0x33c);
        return toWave(s);
    }
    }
    return {};
}
