#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The metronome's built-in click: a WAVE file of 1,192 bytes (PCM, mono, 22,050 samples per
// second, 16 bits, 1,146 data bytes), made by the program itself.
const QByteArray &builtInClick();

// The five sound files of the program folder's "sound" folder, by the name the metronome shows.
QStringList metronomeSoundNames();
QByteArray metronomeSound(const QString &name);

// Writes the program's sound files into a folder, made when missing: the metronome's five and the
// drum kit's. Answers the path that could not be written, or an empty text when all were.
QString writeSoundFiles(const QString &folder);
