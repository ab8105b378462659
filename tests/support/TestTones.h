#pragma once

// Tones of known pitch for the tuner's tests and benchmark, made here rather than by the program's
// own synthesis, so that the tuner is measured against an independent truth.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace testtones {

inline double detuned(double frequency, double cents) {
    return frequency * std::exp2(cents / 1200.0);
}

inline double centsOff(double truth, double measured) {
    return 1200.0 * std::log2(measured / truth);
}

inline std::vector<float> silence(double seconds, double sampleRate = 44100.0) {
    return std::vector<float>(static_cast<size_t>(seconds * sampleRate), 0.0f);
}

inline std::vector<float> sine(double frequency, double seconds, double sampleRate = 44100.0,
                               double amplitude = 0.5) {
    std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / sampleRate));
    return out;
}

inline std::vector<float> whiteNoise(double seconds, double sampleRate = 44100.0, unsigned seed = 7,
                                     double amplitude = 0.5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
    for (float &s : out)
        s = static_cast<float>(uniform(random));
    return out;
}

// Resamples by windowed sinc interpolation (Blackman window, 24 zero crossings either side, cut
// off just below the lower rate's Nyquist frequency): good to some 80 dB, ample for pitch.
inline std::vector<float> resampled(const std::vector<double> &in, double fromRate, double toRate,
                                    size_t count) {
    constexpr int half = 24;
    constexpr int phases = 1024;
    const double cutoff = 0.95 * std::min(1.0, toRate / fromRate); // of the source's Nyquist
    // The kernel at 1/phases steps of a source sample, interpolated linearly in between.
    std::vector<double> kernel(static_cast<size_t>(2 * half * phases + 2));
    for (size_t i = 0; i < kernel.size(); ++i) {
        const double u = static_cast<double>(i) / phases - half;
        const double x = std::numbers::pi * cutoff * u;
        const double sinc = u == 0 ? 1.0 : std::sin(x) / x;
        const double w = std::abs(u) >= half ? 0.0
                                             : 0.42 + 0.5 * std::cos(std::numbers::pi * u / half) +
                                                   0.08 * std::cos(2 * std::numbers::pi * u / half);
        kernel[i] = cutoff * sinc * w;
    }
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i) * fromRate / toRate;
        const auto base = static_cast<long>(std::floor(at));
        double sum = 0;
        for (long k = base - half + 1; k <= base + half; ++k) {
            if (k < 0 || k >= static_cast<long>(in.size()))
                continue;
            const double position = (at - static_cast<double>(k) + half) * phases;
            const auto j = static_cast<size_t>(position);
            const double t = position - static_cast<double>(j);
            sum += in[static_cast<size_t>(k)] * (kernel[j] + t * (kernel[j + 1] - kernel[j]));
        }
        out[i] = static_cast<float>(sum);
    }
    return out;
}

// A plucked string after Karplus and Strong: the string's shape as the pick leaves it circulating in
// a delay loop through a two-point average. The loop is a whole number of samples plus the average's half
// sample, at a rate chosen for the pitch, and the result is resampled to the rate asked for: so every partial
// is exactly harmonic and the fundamental exactly the frequency asked for.
inline std::vector<float> pluckedString(double frequency, double seconds, double sampleRate = 44100.0,
                                        unsigned seed = 1, double amplitude = 0.5) {
    const int length = static_cast<int>(std::lround(sampleRate / frequency - 0.5));
    const double loopRate = frequency * (length + 0.5);
    // Losses beyond those of the average, for a ring of some eight seconds in the low notes.
    const double loss = std::pow(10.0, -3.0 / (8.0 * frequency));

    // The string drawn aside at a fifth of its length, as a pick leaves it, roughened by a little
    // noise so that no two plucks are alike.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-0.2, 0.2);
    std::vector<double> string(static_cast<size_t>((seconds + 0.01) * loopRate) + 2 * length);
    const double apex = 0.2 * length;
    double mean = 0;
    for (int i = 0; i <= length; ++i) {
        const double shape = i < apex ? i / apex : (length - i) / (length - apex);
        mean += (string[i] = shape + uniform(random));
    }
    mean /= length + 1;
    for (int i = 0; i <= length; ++i)
        string[i] -= mean;
    for (size_t n = static_cast<size_t>(length) + 1; n < string.size(); ++n)
        string[n] = loss * 0.5 * (string[n - length] + string[n - length - 1]);

    std::vector<float> out =
        resampled(string, loopRate, sampleRate, static_cast<size_t>(seconds * sampleRate));
    float peak = 0;
    for (float s : out)
        peak = std::max(peak, std::abs(s));
    for (float &s : out)
        s = static_cast<float>(amplitude * s / peak);
    return out;
}

} // namespace testtones
