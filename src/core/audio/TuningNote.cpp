#include "TuningNote.h"

#include <cmath>
#include <limits>

namespace {

constexpr int a4 = 69;

// MIDI note numbers of the open strings, string 1 first.
constexpr std::array<int, 6> openStringNotes{64, 59, 55, 50, 45, 40};

} // namespace

double noteFrequency(int midiNote) {
    return 440.0 * std::exp2((midiNote - a4) / 12.0);
}

QString noteName(int midiNote) {
    static const char *const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // MIDI 60 is C4; floor division keeps the octave right below C-1 too.
    const int octave = static_cast<int>(std::floor(midiNote / 12.0)) - 1;
    const int pitchClass = midiNote - 12 * (octave + 1);
    return QLatin1String(names[pitchClass]) + QString::number(octave);
}

const std::array<OpenString, 6> &openStrings() {
    static const std::array<OpenString, 6> strings = [] {
        std::array<OpenString, 6> made{};
        static const char *const names[] = {"E4", "B3", "G3", "D3", "A2", "E2"};
        for (int i = 0; i < 6; ++i)
            made[5 - i] = {i + 1, names[i], noteFrequency(openStringNotes[i])};
        return made;
    }();
    return strings;
}

double detunedFrequency(double frequency, double cents) {
    return frequency * std::exp2(cents / 1200.0);
}

double centsBetween(double reference, double frequency) {
    return 1200.0 * std::log2(frequency / reference);
}

namespace {

int openStringOf(int midiNote) {
    for (int i = 0; i < 6; ++i)
        if (openStringNotes[i] == midiNote)
            return i + 1;
    return 0;
}

TuningNote noteFor(int midiNote, double frequency) {
    const double own = noteFrequency(midiNote);
    return {noteName(midiNote), openStringOf(midiNote), own, centsBetween(own, frequency)};
}

} // namespace

TuningNote nearestChromaticNote(double frequency) {
    if (!(frequency > 0))
        return {};
    const double semitones = a4 + 12.0 * std::log2(frequency / 440.0);
    return noteFor(static_cast<int>(std::lround(semitones)), frequency);
}

TuningNote nearestOpenString(double frequency) {
    if (!(frequency > 0))
        return {};
    // A note above or below every string (a harmonic, a fretted note high up the neck) is taken
    // whole octaves into the strings' range, which reaches half an octave beyond the outer strings: a
    // 12th-fret E is the high E string in tune, not 1200 cents sharp.
    const double highest = noteFrequency(openStringNotes.front()) * std::sqrt(2.0);
    const double lowest = noteFrequency(openStringNotes.back()) / std::sqrt(2.0);
    while (frequency >= highest)
        frequency /= 2;
    while (frequency < lowest)
        frequency *= 2;
    int best = openStringNotes[0];
    double distance = std::numeric_limits<double>::infinity();
    for (int note : openStringNotes) {
        const double d = std::abs(centsBetween(noteFrequency(note), frequency));
        if (d < distance) {
            distance = d;
            best = note;
        }
    }
    return noteFor(best, frequency);
}
