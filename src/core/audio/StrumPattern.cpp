/*
 * Parses strum notation (D, U and - steps, in beats of equal length separated by spaces) and turns
 * strokes into audio. The constructor fills steps_ bar-wide in order, and strokeAt and
 * ticksToNextStroke read it cyclically by tick, so the bar repeats. strokeNotes picks the strings
 * a stroke sweeps, and strokeSamples has PluckedString strum them, then scales and damps the
 * result. strumPatterns builds the built-in list once, on first use.
 */
#include "StrumPattern.h"

#include "PluckedString.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

std::invalid_argument badNotation(const QString &notation, const char *why) {
    return std::invalid_argument(
        QStringLiteral("strum pattern \"%1\": %2").arg(notation, QLatin1String(why)).toStdString());
}

// A down stroke carries the weight of the arm; the up stroke is the lighter return.
constexpr double downLevel = 0.7;
constexpr double upLevel = 0.45;

} // namespace

StrumPattern::StrumPattern(const QString &name, const QString &notation) : name_(name) {
    // Runs of spaces are skipped, so no beat is empty. The first beat's length sets the steps per
    // beat, and every other beat must match it.
    const QStringList beats = notation.split(u' ', Qt::SkipEmptyParts);
    if (beats.isEmpty())
        throw badNotation(notation, "no beats");
    stepsPerBeat_ = static_cast<int>(beats.front().size());
    beatsPerBar_ = static_cast<int>(beats.size());
    for (const QString &beat : beats) {
        if (beat.size() != stepsPerBeat_)
            throw badNotation(notation, "beats of unequal length");
        for (const QChar letter : beat) {
            if (letter == u'D')
                steps_.push_back(Stroke::Down);
            else if (letter == u'U')
                steps_.push_back(Stroke::Up);
            else if (letter == u'-')
                steps_.push_back(Stroke::Rest);
            else
                throw badNotation(notation, "a step is not D, U or -");
        }
    }
}

QString StrumPattern::notation() const {
    QString text;
    for (std::size_t step = 0; step < steps_.size(); ++step) {
        // A space goes before each beat but the first: "DU DU" puts one before step 2.
        if (step > 0 && step % static_cast<std::size_t>(stepsPerBeat_) == 0)
            text += u' ';
        text += steps_[step] == Stroke::Down ? u'D' : steps_[step] == Stroke::Up ? u'U' : u'-';
    }
    return text;
}

Stroke StrumPattern::strokeAt(std::int64_t tick) const {
    const auto size = static_cast<std::int64_t>(steps_.size());
    // The double modulo keeps negative ticks in range: with 8 steps, tick -1 gives (-1 % 8 + 8) %
    // 8 = 7, the bar's last step.
    return steps_[static_cast<std::size_t>(((tick % size) + size) % size)];
}

int StrumPattern::ticksToNextStroke(std::int64_t tick) const {
    const int size = static_cast<int>(steps_.size());
    // Looks less than a bar ahead; when no other step strikes, the answer is size, the same step a
    // bar later.
    for (int ahead = 1; ahead < size; ++ahead)
        if (strokeAt(tick + ahead) != Stroke::Rest)
            return ahead;
    return size;
}

double StrumPattern::stepSeconds(int beatsPerMinute) const {
    // Tempos below 1 count as 1. For example, 120 beats per minute with 2 steps per beat gives 60
    // / 120 / 2 = 0.25 s per step.
    return 60.0 / std::max(beatsPerMinute, 1) / stepsPerBeat_;
}

const QList<StrumPattern> &strumPatterns() {
    static const QList<StrumPattern> patterns{
        {QStringLiteral("下"), QStringLiteral("D D D D")},
        {QStringLiteral("下上"), QStringLiteral("DU DU DU DU")},
        {QStringLiteral("民谣 下 下上 上下上"), QStringLiteral("D- DU -U DU")},
        {QStringLiteral("华尔兹 3/4 下 下上 下上"), QStringLiteral("D- DU DU")},
        {QStringLiteral("摇摆 下 上 (三连音)"), QStringLiteral("D-U D-U D-U D-U")},
        {QStringLiteral("十六分 下上下上"), QStringLiteral("DUDU DUDU DUDU DUDU")},
    };
    return patterns;
}

QList<int> strokeNotes(const QList<int> &chordNotes, Stroke stroke) {
    switch (stroke) {
    case Stroke::Down:
        return chordNotes;
    case Stroke::Up: {
        // An up stroke takes the chord's last upStrokeStrings notes, or all of them if there are
        // fewer, and plays them in reverse.
        QList<int> notes = chordNotes.mid(std::max<qsizetype>(0, chordNotes.size() - upStrokeStrings));
        std::ranges::reverse(notes);
        return notes;
    }
    case Stroke::Rest:
        break;
    }
    // A rest has no notes, so strokeSamples returns no samples for it.
    return {};
}

double strokeSpacingSeconds(Stroke stroke) {
    return stroke == Stroke::Up ? 0.010 : 0.013;
}

std::vector<float> strokeSamples(const PluckedString &string, const QList<int> &chordNotes, Stroke stroke,
                                 double seconds, double dampSeconds) {
    const QList<int> notes = strokeNotes(chordNotes, stroke);
    const auto length = static_cast<std::size_t>(std::lround(seconds * string.sampleRate()));
    if (notes.isEmpty() || length == 0)
        return {};
    // In a quick stroke the sweep takes at most half of it, so that the last string still rings.
    const auto gaps = static_cast<double>(notes.size() - 1);
    // With 6 notes, a down stroke and seconds = 0.1, the spacing is min(0.013, 0.1 / 2 / 5) =
    // 0.01, which leaves 0.05 s of ringing after the last string.
    const double spacing = gaps > 0 ? std::min(strokeSpacingSeconds(stroke), seconds / 2 / gaps) : 0.0;
    std::vector<float> samples = string.strum(notes, spacing, seconds - gaps * spacing);
    // The result is padded with silence or cut, so that it is exactly length samples long.
    samples.resize(length, 0.0f);

    const float level = stroke == Stroke::Up ? upLevel : downLevel;
    for (float &sample : samples)
        sample *= level;
    // A raised-cosine fade: the hand mutes the strings without a click.
    const auto damp =
        std::min(length / 2, static_cast<std::size_t>(std::lround(dampSeconds * string.sampleRate())));
    // damp is at most half the length. phase runs from 1/damp to 1, so the gain falls from nearly
    // 1 to 0 at the last sample.
    for (std::size_t i = 0; i < damp; ++i) {
        const double phase = double(i + 1) / double(damp);
        samples[length - damp + i] *= static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * phase)));
    }
    return samples;
}
