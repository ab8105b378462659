/*
 * Builds the fixed 44-byte PCM header with a data size of zero and writes it as a whole file.
 */
#include "WaveTemplate.h"

#include "WholeFile.h"

namespace {

void appendLittleEndian(QByteArray &out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray waveTemplate(int channels, int bitsPerSample, int samplesPerSecond) {
    const int bytesPerSample = bitsPerSample / 8;
    QByteArray header("RIFF");
    // 36 is the RIFF size of the header alone: the 44 bytes less the 8 of RIFF and this field.
    appendLittleEndian(header, 36, 4);
    header.append("WAVEfmt ");
    appendLittleEndian(header, 16, 4);
    appendLittleEndian(header, 1, 2); // PCM
    appendLittleEndian(header, channels, 2);
    appendLittleEndian(header, samplesPerSecond, 4);
    // Byte rate and block align: two channels of 16 bits at 44,100 Hz give 176,400 and 4.
    appendLittleEndian(header, channels * samplesPerSecond * bytesPerSample, 4);
    appendLittleEndian(header, channels * bytesPerSample, 2);
    appendLittleEndian(header, bitsPerSample, 2);
    header.append("data");
    appendLittleEndian(header, 0, 4);
    return header;
}

void Createwav(int channels, int bitsPerSample, int samplesPerSecond, const QString &fileName) {
    writeWholeFile(fileName, waveTemplate(channels, bitsPerSample, samplesPerSecond));
}
