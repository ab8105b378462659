/*
 * Tests the strum patterns: each built-in pattern's stroke at every tick over two bars, its ticks
 * to the next stroke, its step length at a tempo, the parsing of notations, the notes a stroke
 * plays, and the length and damping of a synthesised stroke. strokeAt takes a tick counted from
 * the start and wraps at one bar of beats × steps per beat.
 */
#include "StrumPattern.h"

#include "PluckedString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A stroke as a letter, to write expected sequences compactly.
char letterOf(Stroke stroke) {
    // Rest, and any other value, prints as '-'.
    return stroke == Stroke::Down ? 'D' : stroke == Stroke::Up ? 'U' : '-';
}

const StrumPattern &patternNamed(const QString &name) {
    const QList<StrumPattern> &patterns = strumPatterns();
    const auto found = std::ranges::find_if(
        patterns, [&name](const StrumPattern &pattern) { return pattern.name() == name; });
    // Fails the test when no built-in pattern has this name.
    EXPECT_NE(found, patterns.end()) << name.toStdString();
    return *found;
}

TEST(StrumPatternTest, TheStrokesOfEachTick) {
    const struct {
        const char *name;
        int beats, stepsPerBeat;
        const char *twoBars;  // the stroke at tick 0, 1, ... for two bars
        // 60 / 90 s per beat divided by steps per beat: 667 ms, and 333, 222 and 167 ms for 2, 3
        // and 4 steps.
        int stepMsAt90;       // the timer's interval at 90 beats per minute
        // For example, the folk pattern "D-DU-UDU" waits 2 ticks from step 0 to the stroke at step
        // 2, then 1 from step 1.
        const char *nextGaps; // ticks to the next stroke from each step of the bar
    } cases[] = {
        {"下", 4, 1, "DDDDDDDD", 667, "1111"},
        {"下上", 4, 2, "DUDUDUDUDUDUDUDU", 333, "11111111"},
        {"民谣 下 下上 上下上", 4, 2, "D-DU-UDUD-DU-UDU", 333, "21121111"},
        {"华尔兹 3/4 下 下上 下上", 3, 2, "D-DUDUD-DUDU", 333, "211111"},
        {"摇摆 下 上 (三连音)", 4, 3, "D-UD-UD-UD-UD-UD-UD-UD-U", 222, "211211211211"},
        {"十六分 下上下上", 4, 4, "DUDUDUDUDUDUDUDUDUDUDUDUDUDUDUDU", 167, "1111111111111111"},
    };
    // The table must cover every built-in pattern.
    ASSERT_EQ(strumPatterns().size(), std::size(cases));
    for (const auto &c : cases) {
        const StrumPattern &pattern = patternNamed(QString::fromUtf8(c.name));
        EXPECT_EQ(pattern.beatsPerBar(), c.beats) << c.name;
        EXPECT_EQ(pattern.stepsPerBeat(), c.stepsPerBeat) << c.name;
        std::string strokes, gaps;
        // Two bars, so that strokeAt is also checked past the bar's end.
        for (std::int64_t tick = 0; tick < 2 * std::int64_t(pattern.steps().size()); ++tick)
            strokes += letterOf(pattern.strokeAt(tick));
        for (std::int64_t tick = 0; tick < std::int64_t(pattern.steps().size()); ++tick)
            gaps += char('0' + pattern.ticksToNextStroke(tick));
        EXPECT_EQ(strokes, c.twoBars) << c.name;
        EXPECT_EQ(gaps, c.nextGaps) << c.name;
        EXPECT_NEAR(pattern.stepSeconds(90) * 1000, c.stepMsAt90, 0.5) << c.name;
    }
    // The notation puts one group per beat, separated by spaces.
    EXPECT_EQ(patternNamed(QStringLiteral("民谣 下 下上 上下上")).notation(), QStringLiteral("D- DU -U DU"));
    // One step per beat at 120 beats per minute gives 60 / 120 = 0.5 s.
    EXPECT_DOUBLE_EQ(patternNamed(QStringLiteral("下")).stepSeconds(120), 0.5);
}

TEST(StrumPatternTest, NotationsThatAreNoPattern) {
    // Refused: empty or blank text, groups of unequal length, letters other than D, U and -, and
    // lowercase strokes.
    for (const char *notation : {"", "   ", "D- D", "DX DU", "du du"})
        EXPECT_THROW(StrumPattern(QStringLiteral("x"), QString::fromLatin1(notation)), std::invalid_argument)
            << notation;
    // A lone stroke rings for the whole bar.
    EXPECT_EQ(StrumPattern(QStringLiteral("x"), QStringLiteral("D- -- --")).ticksToNextStroke(0), 6);
}

TEST(StrumPatternTest, DownStrokesSweepEveryStringUpStrokesTheTopFourBackwards) {
    // An up stroke plays only the last four notes, highest first; with fewer notes it plays them
    // all in reverse.
    const QList<int> cMajor{48, 52, 55, 60, 64}; // x32010
    EXPECT_EQ(strokeNotes(cMajor, Stroke::Down), cMajor);
    EXPECT_EQ(strokeNotes(cMajor, Stroke::Up), (QList<int>{64, 60, 55, 52}));
    EXPECT_EQ(strokeNotes({50, 57}, Stroke::Up), (QList<int>{57, 50}));
    EXPECT_TRUE(strokeNotes(cMajor, Stroke::Rest).isEmpty());
}

TEST(StrumPatternTest, AStrokeLastsItsTimeAndIsDampedAtTheEnd) {
    const PluckedString string(22050);
    const QList<int> gMajor{43, 47, 50, 55, 59, 67};
    auto peak = [](const std::vector<float> &samples, std::size_t from, std::size_t to) {
        float top = 0;
        for (std::size_t i = from; i < to; ++i)
            top = std::max(top, std::abs(samples[i]));
        return top;
    };
    // 0.5 s at 22050 samples per second gives 11025 samples.
    const std::vector<float> down = strokeSamples(string, gMajor, Stroke::Down, 0.5, 0.04);
    const std::vector<float> up = strokeSamples(string, gMajor, Stroke::Up, 0.5, 0.04);
    ASSERT_EQ(down.size(), 11025u);
    ASSERT_EQ(up.size(), 11025u);
    EXPECT_LT(peak(up, 0, up.size()), peak(down, 0, down.size()));
    // The up stroke is quieter, and even the down stroke stays at or below 0.9.
    EXPECT_LE(peak(down, 0, down.size()), 0.9f);
    // Still ringing just before the damping, silent at the end.
    EXPECT_GT(peak(down, 10000, 10100), 0.05f);
    EXPECT_LT(peak(down, 11000, 11025), 0.01f);
    EXPECT_EQ(down.back(), 0.0f);
    // A quick stroke still reaches its last string; a rest and a silent chord make nothing.
    const std::vector<float> quick = strokeSamples(string, gMajor, Stroke::Down, 0.05, 0.01);
    // 0.05 × 22050 = 1102.5, which gives 1103 samples.
    EXPECT_EQ(quick.size(), 1103u);
    EXPECT_TRUE(strokeSamples(string, gMajor, Stroke::Rest, 0.5).empty());
    EXPECT_TRUE(strokeSamples(string, {}, Stroke::Down, 0.5).empty());
}

} // namespace
