#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The drum kit's pieces, in the order the kit lays them out from the drummer's left to right.
enum class Drum { Crash, OpenHiHat, ClosedHiHat, Snare, Kick, HighTom, MiddleTom, FloorTom, Ride };

inline constexpr std::array<Drum, 9> drumKit{Drum::Crash,     Drum::OpenHiHat, Drum::ClosedHiHat,
                                             Drum::Snare,     Drum::Kick,      Drum::HighTom,
                                             Drum::MiddleTom, Drum::FloorTom,  Drum::Ride};

// The drum's sound file in the program folder's "sound" folder, e.g. "drum-kick.wav".
QString drumFileName(Drum drum);

// The drum's sound, synthesised here: a PCM WAVE file, mono, 44,100 samples per second, 16 bits.
// The same drum always gives the same bytes.
QByteArray drumSound(Drum drum);
