/*
 * Writes and reads RIFF WAVE files of PCM samples. Little-endian fields are put together byte by
 * byte, so the host's byte order does not matter. makeWaveFile() writes a fixed layout: one
 * 18-byte format chunk, then the data chunk. readWaveFile() walks the chunks and returns the first
 * data chunk that follows a format chunk.
 */
#include "WaveFile.h"

#include <QtEndian>

#include <cstring>

namespace {

void appendLittleEndian(QByteArray &out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

quint32 readLittleEndian(const QByteArray &bytes, qsizetype at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

} // namespace

QByteArray makeWaveFile(const WaveFormat &format, const QByteArray &samples) {
    const int blockAlign = format.channels * format.bitsPerSample / 8;
    QByteArray out("RIFF");
    // The RIFF size counts everything after its own field: 4 for WAVE, the format chunk's 8 and 18
    // bytes, the data chunk's 8, and the samples. So 1000 sample bytes give 1038.
    appendLittleEndian(out, static_cast<quint32>(4 + 8 + 18 + 8 + samples.size()), 4);
    out.append("WAVEfmt ");
    appendLittleEndian(out, 18, 4);
    appendLittleEndian(out, 1, 2); // PCM
    appendLittleEndian(out, format.channels, 2);
    appendLittleEndian(out, format.sampleRate, 4);
    appendLittleEndian(out, format.sampleRate * blockAlign, 4);
    appendLittleEndian(out, blockAlign, 2);
    appendLittleEndian(out, format.bitsPerSample, 2);
    appendLittleEndian(out, 0, 2); // no extra format bytes
    out.append("data");
    appendLittleEndian(out, static_cast<quint32>(samples.size()), 4);
    out.append(samples);
    return out;
}

std::optional<WaveData> readWaveFile(const QByteArray &bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<WaveFormat> format;
    qsizetype at = 12;
    // Each chunk is 8 bytes of id and size, then its body padded to an even length. A data chunk
    // met before any format chunk is skipped.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = readLittleEndian(bytes, at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            // Fields read: format tag at 0, channels at 2, sample rate at 4, bits per sample at
            // 14.
            if (readLittleEndian(bytes, body, 2) != 1) // only uncompressed PCM
                return std::nullopt;
            format = WaveFormat{static_cast<int>(readLittleEndian(bytes, body + 2, 2)),
                                static_cast<int>(readLittleEndian(bytes, body + 4, 4)),
                                static_cast<int>(readLittleEndian(bytes, body + 14, 2))};
        } else if (id == "data" && format) {
            if (format->channels < 1 || format->sampleRate < 1 ||
                (format->bitsPerSample != 8 && format->bitsPerSample != 16))
                return std::nullopt;
            // The data is cut to the bytes actually present when the size field claims more.
            return WaveData{*format, bytes.mid(body, std::min(size, bytes.size() - body))};
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}
