#pragma once

#include <QByteArray>

#include <optional>

// RIFF WAVE files holding PCM samples.
struct WaveFormat {
    int channels = 1;
    int sampleRate = 22050;
    int bitsPerSample = 16;
};

// A WAVE file with an 18-byte format chunk (WAVEFORMATEX without extra bytes), as Windows' own
// sound tools write it.
QByteArray makeWaveFile(const WaveFormat &format, const QByteArray &samples);

struct WaveData {
    WaveFormat format;
    QByteArray samples;
};
// The PCM samples of a WAVE file; nullopt when the bytes are not an uncompressed PCM WAVE file.
std::optional<WaveData> readWaveFile(const QByteArray &bytes);
