#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class PluckedString;

// What the strumming hand does on one step of a pattern.
enum class Stroke { Rest, Down, Up };

// A strumming rhythm, one bar long: the beats of the bar, each cut into the same number of steps,
// and on every step a down stroke, an up stroke or nothing. The bar repeats, so the step played at
// the n-th tick of the clock is steps[n mod steps].
class StrumPattern {
public:
    // Written beat by beat, the beats apart by blanks and each one a step a letter: "D" down, "U"
    // up, "-" rest; the folk rhythm is "D- DU -U DU". Throws std::invalid_argument for an empty
    // text, an unknown letter or beats of unequal length.
    StrumPattern(const QString &name, const QString &notation);

    // As the page's list names it: "下上".
    const QString &name() const { return name_; }
    int beatsPerBar() const { return beatsPerBar_; }
    int stepsPerBeat() const { return stepsPerBeat_; }
    const std::vector<Stroke> &steps() const { return steps_; }
    // The pattern written as the constructor reads it.
    QString notation() const;

    // The stroke played at a tick of the clock, counted from the start of a bar.
    Stroke strokeAt(std::int64_t tick) const;
    // How many ticks after this one the next stroke comes, the bar wrapping round; the whole bar
    // for a pattern with a single stroke, and for one with none.
    int ticksToNextStroke(std::int64_t tick) const;

    // The length of one step at a tempo in beats per minute.
    double stepSeconds(int beatsPerMinute) const;

private:
    QString name_;
    int beatsPerBar_ = 0;
    int stepsPerBeat_ = 0;
    std::vector<Stroke> steps_;
};

// The patterns offered to the player: on every beat; down-up eighths; the folk rhythm; a waltz in
// three; a shuffle in swung eighths (triplets with the middle one left out); down-up sixteenths.
const QList<StrumPattern> &strumPatterns();

// How many of the highest strings an up stroke meets: the pick catches the treble side only.
inline constexpr int upStrokeStrings = 4;

// The notes a stroke sounds, in the order the pick meets them. The chord's notes are its sounding
// strings from low to high; a down stroke takes them in that order, an up stroke the highest
// upStrokeStrings of them from the top down. A rest sounds nothing.
QList<int> strokeNotes(const QList<int> &chordNotes, Stroke stroke);

// The gap between two strings of one stroke: a down stroke sweeps a little slower than the lighter
// up stroke.
double strokeSpacingSeconds(Stroke stroke);

// One stroke of a chord as samples between -1 and 1, `seconds` long: the strings plucked in the
// stroke's order, an up stroke softer than a down stroke, and the sound damped to silence over the
// last `dampSeconds`, as the strumming hand lands on the strings for the next stroke. Empty for a
// rest or no notes.
std::vector<float> strokeSamples(const PluckedString &string, const QList<int> &chordNotes, Stroke stroke,
                                 double seconds, double dampSeconds = 0.04);
