#pragma once

#include <QByteArray>

// A reference tone to tune by ear: a soft plucked-like note of the given pitch, a few harmonics
// that fade, the higher ones sooner. A WAVE file (mono, 16 bits, 44,100 samples per second) for
// the audio service's playClip.
QByteArray referenceTone(double frequency, double seconds = 2.0);
