/*
 * Builds the tone as up to six harmonics, each fading exponentially at its own rate, under soft
 * quarter-sine start and end ramps, scaled to a peak of 0.6 of full scale and wrapped as a 16-bit
 * mono WAVE file.
 */
#include "ReferenceTone.h"

#include "WaveFile.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

QByteArray referenceTone(double frequency, double seconds) {
    constexpr int rate = 44100;
    constexpr double attack = 0.008; // s: a soft start, no click
    constexpr double release = 0.05; // s: the end fades out, no click either
    constexpr double harmonics[] = {1.0, 0.55, 0.3, 0.18, 0.1, 0.06};
    // Truncated, so 2.0 seconds gives 88,200 samples; a negative length gives none.
    const auto count = static_cast<size_t>(std::max(0.0, seconds) * rate);

    std::vector<double> wave(count, 0.0);
    for (size_t k = 0; k < std::size(harmonics); ++k) {
        const double partial = frequency * static_cast<double>(k + 1);
        // Partials at or above 22,050 Hz would alias, and each later one is higher: at 4,000 Hz
        // the sixth (24,000 Hz) and beyond are left out.
        if (partial >= rate / 2.0)
            break;
        // The fundamental fades at 1.2 per second, the sixth harmonic at 5.7.
        const double decay = 1.2 + 0.9 * static_cast<double>(k); // per second
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / rate;
            wave[i] += harmonics[k] * std::exp(-decay * t) * std::sin(2 * std::numbers::pi * partial * t);
        }
    }
    double peak = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double in = std::min(1.0, t / attack);
        const double out = std::clamp((seconds - t) / release, 0.0, 1.0);
        wave[i] *= std::sin(0.5 * std::numbers::pi * in) * std::sin(0.5 * std::numbers::pi * out);
        peak = std::max(peak, std::abs(wave[i]));
    }

    QByteArray samples(static_cast<qsizetype>(2 * count), '\0');
    // A silent wave keeps scale 0 rather than dividing by zero.
    const double scale = peak > 0 ? 0.6 * 32767 / peak : 0;
    for (size_t i = 0; i < count; ++i)
        qToLittleEndian(static_cast<qint16>(std::lround(wave[i] * scale)), samples.data() + 2 * i);
    return makeWaveFile({1, rate, 16}, samples);
}
