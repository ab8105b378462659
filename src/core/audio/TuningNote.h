#pragma once

#include <QString>

#include <array>

// One open string of a guitar in standard tuning; strings are numbered from the high E (1) to the
// low E (6), as guitarists count them.
struct OpenString {
    int number;
    const char *name; // "E2"
    double frequency; // Hz, equal temperament with A4 = 440 Hz
};

// The open strings of standard tuning, from the low E (string 6) to the high E (string 1). Named
// apart from the chord data's `standardTuning` (the same tuning as MIDI notes) so that a file can
// use both.
const std::array<OpenString, 6> &openStrings();

// A note named for a measured frequency, and how far the frequency is from it.
struct TuningNote {
    QString name;         // "A4", "C#3": the note and its octave
    int string = 0;       // the open string that is this note (1–6), 0 when none is
    double frequency = 0; // the note's own frequency, Hz
    double cents = 0;     // the measured frequency's deviation from it, negative when flat
};

// The frequency of a MIDI note number (69 is A4 = 440 Hz) and its name ("A4").
double noteFrequency(int midiNote);
QString noteName(int midiNote);

// The nearest note of the chromatic scale (A4 = 440 Hz). Both answer an empty note for a frequency
// that is not positive.
TuningNote nearestChromaticNote(double frequency);
// The nearest open string of standard tuning, nearest in pitch (cents, not hertz). A frequency
// more than half an octave above the high E or below the low E is first taken by whole octaves
// into that range, and the cents are counted from there.
TuningNote nearestOpenString(double frequency);

// The frequency a given number of cents above (or below) another.
double detunedFrequency(double frequency, double cents);
// How many cents a frequency lies above a reference.
double centsBetween(double reference, double frequency);
