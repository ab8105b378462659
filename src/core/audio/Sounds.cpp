#include "Sounds.h"

#include "DrumSounds.h"
#include "WaveFile.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr int sampleRate = 22050;

// A decaying mix of partials with a noise burst at its start: the recipe of every sound here.
struct Percussion {
    double seconds;
    double decay;                           // per second
    std::initializer_list<double> partials; // Hz
    double noise;                           // 0..1 share of noise in the attack
    double noiseDecay;                      // per second
};

QByteArray synthesize(const Percussion &sound, int sampleCount = 0) {
    const int count = sampleCount ? sampleCount : static_cast<int>(sound.seconds * sampleRate);
    QByteArray samples;
    samples.reserve(count * 2);
    std::uint32_t noiseState = 0x2545F491u;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double tone = 0;
        double weight = 1;
        for (double frequency : sound.partials) {
            tone += weight * std::sin(2 * std::numbers::pi * frequency * t);
            weight *= 0.6;
        }
        noiseState = noiseState * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(noiseState >> 8) / (1 << 24)) * 2 - 1;
        const double value =
            0.55 * std::exp(-sound.decay * t) * tone + sound.noise * std::exp(-sound.noiseDecay * t) * noise;
        // A short fade-out keeps the end free of a click of its own.
        const double fade = std::min(1.0, static_cast<double>(count - i) / 64.0);
        const auto sample = static_cast<std::int16_t>(std::clamp(value * fade, -1.0, 1.0) * 30000);
        samples.append(static_cast<char>(sample & 0xff));
        samples.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return samples;
}

} // namespace

const QByteArray &builtInClick() {
    // 573 samples: 1,146 data bytes, about 26 ms.
    static const QByteArray click =
        makeWaveFile({1, sampleRate, 16}, synthesize({0.026, 180, {2100, 3300, 5200}, 0.35, 600}, 573));
    return click;
}

QStringList metronomeSoundNames() {
    return {QStringLiteral("金属声音"), QStringLiteral("拍掌声音"), QStringLiteral("敲瓶子声"),
            QStringLiteral("轻脆声音"), QStringLiteral("敲锅盖声")};
}

QByteArray metronomeSound(const QString &name) {
    const int index = static_cast<int>(metronomeSoundNames().indexOf(name));
    static const Percussion recipes[] = {
        {0.35, 9, {1870, 2715, 4360, 6120}, 0.05, 200}, // metal: long ringing inharmonic partials
        {0.12, 40, {900, 1400}, 0.9, 45},               // hand clap: mostly noise
        {0.25, 16, {1320, 3960}, 0.1, 300},             // bottle: bright, hollow ring
        {0.05, 120, {3900, 6100}, 0.3, 400},            // crisp tick
        {0.30, 12, {420, 690, 1130}, 0.6, 60},          // pot lid: low clang with noise
    };
    if (index < 0)
        return {};
    return makeWaveFile({1, sampleRate, 16}, synthesize(recipes[index]));
}

QString writeSoundFiles(const QString &folder) {
    const QDir dir(folder);
    if (!QDir().mkpath(dir.absolutePath()))
        return dir.absolutePath();
    QList<std::pair<QString, QByteArray>> files;
    for (const QString &name : metronomeSoundNames())
        files.append({name + QStringLiteral(".WAV"), metronomeSound(name)});
    for (Drum drum : drumKit)
        files.append({drumFileName(drum), drumSound(drum)});
    for (const auto &[name, bytes] : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return file.fileName();
    }
    return {};
}
