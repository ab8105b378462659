#include "PluckedString.h"

#include "WaveFile.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>

PluckedString::PluckedString(int sampleRate, Tone tone) : sampleRate_(sampleRate), tone_(tone) {}

double PluckedString::frequencyOf(int midiNote) {
    return 440.0 * std::exp2((midiNote - 69) / 12.0);
}

std::vector<float> PluckedString::pluck(double frequency, double seconds, std::uint32_t seed) const {
    const auto count = static_cast<std::size_t>(std::max(0.0, std::round(seconds * sampleRate_)));
    std::vector<float> out(count);
    if (count == 0 || frequency <= 0.0)
        return out;

    // One round of the loop is the delay line, half a sample of the average and the all-pass's
    // fraction. Keeping the fraction within 0.1..1.1 keeps the all-pass away from its pole at -1.
    const double period = std::max(3.0, sampleRate_ / frequency);
    const auto length = static_cast<std::size_t>(std::max(2.0, std::floor(period - 0.5 - 0.1)));
    const double fraction = period - 0.5 - static_cast<double>(length);
    const double allPass = (1.0 - fraction) / (1.0 + fraction);
    // Loss per round, so that the fundamental falls by 60 dB over the decay time.
    const double loss = std::pow(10.0, -3.0 * period / (sampleRate_ * std::max(0.01, tone_.decaySeconds)));

    // The pluck: noise, low-passed for a soft attack, without DC (a DC offset would never die away).
    std::minstd_rand noise(seed == 0 ? 1 : seed);
    const double smoothing = 0.1 + 0.9 * std::clamp(tone_.brightness, 0.0, 1.0);
    std::vector<double> line(length);
    double smoothed = 0.0, mean = 0.0;
    for (double &sample : line) {
        const double white = 2.0 * (noise() - noise.min()) / double(noise.max() - noise.min()) - 1.0;
        smoothed += smoothing * (white - smoothed);
        sample = smoothed;
        mean += smoothed;
    }
    mean /= static_cast<double>(length);
    double peak = 0.0;
    for (double &sample : line) {
        sample -= mean;
        peak = std::max(peak, std::abs(sample));
    }
    for (double &sample : line)
        sample *= peak > 0.0 ? tone_.amplitude / peak : 0.0;

    double previous = 0.0, allPassIn = 0.0, allPassOut = 0.0;
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double current = line[position];
        out[i] = static_cast<float>(current);
        const double averaged = 0.5 * (current + previous);
        previous = current;
        allPassOut = allPass * averaged + allPassIn - allPass * allPassOut;
        allPassIn = averaged;
        line[position] = loss * allPassOut;
        position = position + 1 == length ? 0 : position + 1;
    }

    // A short fade at the end, so that a note cut off does not click.
    const std::size_t fade = std::min(count, static_cast<std::size_t>(sampleRate_ / 100));
    for (std::size_t i = 0; i < fade; ++i)
        out[count - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return out;
}

std::vector<float> PluckedString::strum(const QList<int> &midiNotes, double spacingSeconds,
                                        double ringSeconds) const {
    if (midiNotes.isEmpty())
        return {};
    const double total = (midiNotes.size() - 1) * spacingSeconds + ringSeconds;
    std::vector<double> mix(static_cast<std::size_t>(std::round(total * sampleRate_)));
    for (qsizetype string = 0; string < midiNotes.size(); ++string) {
        const auto start = static_cast<std::size_t>(std::round(string * spacingSeconds * sampleRate_));
        if (start >= mix.size())
            break;
        const std::vector<float> note = pluckNote(midiNotes[string], double(mix.size() - start) / sampleRate_,
                                                  static_cast<std::uint32_t>(string + 1));
        for (std::size_t i = 0; i < note.size() && start + i < mix.size(); ++i)
            mix[start + i] += note[i];
    }
    double peak = 0.0;
    for (const double sample : mix)
        peak = std::max(peak, std::abs(sample));
    // Just under full scale (-1 dB), so that rounding to 16 bits cannot clip.
    const double gain = peak > 0.0 ? 0.89 / peak : 0.0;
    std::vector<float> out(mix.size());
    std::ranges::transform(mix, out.begin(),
                           [gain](double sample) { return static_cast<float>(sample * gain); });
    return out;
}

QByteArray PluckedString::strumWave(const QList<int> &midiNotes, double spacingSeconds,
                                    double ringSeconds) const {
    return makeWaveFile({1, sampleRate_, 16}, pcm16(strum(midiNotes, spacingSeconds, ringSeconds)));
}

QByteArray PluckedString::pcm16(const std::vector<float> &samples) {
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    for (const float sample : samples) {
        const auto value = static_cast<qint16>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        qToLittleEndian(value, out);
        out += 2;
    }
    return bytes;
}
