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
