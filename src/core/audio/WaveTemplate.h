#pragma once

#include <QByteArray>
#include <QString>

// The 44-byte header the sound recorder records into: a PCM WAVE file with a 16-byte format chunk
// and an empty data chunk (chunk size 36, data size 0), so that the file is valid before any sample
// arrives. Its format fields decide the format of the recording.
constexpr qsizetype waveTemplateSize = 44;
QByteArray waveTemplate(int channels, int bitsPerSample, int samplesPerSecond);

// Creates or replaces the file with the template. Throws with the reason when it cannot be written.
void Createwav(int channels, int bitsPerSample, int samplesPerSecond, const QString &fileName);
