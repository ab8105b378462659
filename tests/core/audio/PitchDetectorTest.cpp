#include "PitchDetector.h"
#include "TestTones.h"
#include "TuningNote.h"

#include <cmath>
#include <gtest/gtest.h>

#include <vector>

namespace {

using testtones::detuned;

TEST(TuningNoteTest, NamesTheNearestNoteOfTheScale) {
    struct Case {
        double frequency;
        const char *name;
        double cents;
        int string;
    };
    const Case cases[] = {
        {440.0, "A4", 0.0, 0},    {452.0, "A4", 46.58, 0},   {428.0, "A4", -47.87, 0},
        {261.63, "C4", 0.03, 0},  {277.18, "C#4", -0.02, 0}, {82.41, "E2", 0.07, 6},
        {123.47, "B2", -0.01, 0}, {329.63, "E4", 0.01, 1},   {1318.51, "E6", 0.0, 0},
        {65.41, "C2", 0.1, 0},    {466.16, "A#4", -0.01, 0}, {27.5, "A0", 0.0, 0},
    };
    for (const Case &c : cases) {
        const TuningNote note = nearestChromaticNote(c.frequency);
        EXPECT_EQ(note.name, QLatin1String(c.name)) << c.frequency;
        EXPECT_NEAR(note.cents, c.cents, 0.05) << c.frequency;
        EXPECT_EQ(note.string, c.string) << c.frequency;
    }
    EXPECT_TRUE(nearestChromaticNote(0).name.isEmpty());
}

TEST(TuningNoteTest, NamesTheNearestOpenString) {
    struct Case {
        double frequency;
        const char *name;
        int string;
    };
    // Nearest in pitch: 95.3 Hz is nearer the low E (82.41) in hertz than A (110) but not in cents.
    const Case cases[] = {
        {60.0, "E2", 6},
        {82.41, "E2", 6},
        {95.1, "E2", 6},
        {95.3, "A2", 5},
        {100.0, "A2", 5},
        {146.0, "D3", 4},
        {180.0, "G3", 3},
        {250.0, "B3", 2},
        {285.0, "B3", 2},
        {300.0, "E4", 1},
        {460.0, "E4", 1},
        // Octaves beyond the strings are taken into their range: 12th- and 24th-fret E, a low E1.
        {659.26, "E4", 1},
        {1318.51, "E4", 1},
        {41.2, "E2", 6},
    };
    for (const Case &c : cases) {
        const TuningNote note = nearestOpenString(c.frequency);
        EXPECT_EQ(note.name, QLatin1String(c.name)) << c.frequency;
        EXPECT_EQ(note.string, c.string) << c.frequency;
        // Whole octaves apart from the measured pitch, and never more than half an octave off.
        EXPECT_NEAR(std::remainder(note.cents - testtones::centsOff(note.frequency, c.frequency), 1200.0),
                    0.0, 1e-9);
        EXPECT_LE(std::abs(note.cents), 600.0) << c.frequency;
    }
    EXPECT_NEAR(nearestOpenString(659.26).cents, 0.0, 1.0);
    const auto &strings = openStrings();
    EXPECT_NEAR(strings[0].frequency, 82.407, 0.001);
    EXPECT_NEAR(strings[5].frequency, 329.628, 0.001);
    EXPECT_EQ(strings[2].number, 4);
    EXPECT_STREQ(strings[3].name, "G3");
}

// Every open string, notes between them and up to E6; each detuned, as a sine and as a plucked
// string, read from a window of 4,096 samples a fifth of a second into the tone. The cents
// measured against the nearest note must be the detuning.
TEST(PitchDetectorTest, MeasuresTheDetuningOfSinesAndPluckedStrings) {
    const int notes[] = {40, 45, 50, 55, 59, 64, 69, 76, 88}; // E2 A2 D3 G3 B3 E4 A4 E5 E6
    const double detunings[] = {-40, -10, -3, 3, 10, 40};
    struct Kind {
        const char *name;
        double tolerance; // cents
        std::vector<float> (*make)(double frequency, unsigned seed);
    };
    const Kind kinds[] = {
        {"sine", 0.5, [](double f, unsigned) { return testtones::sine(f, 0.3); }},
        {"plucked", 1.0,
         [](double f, unsigned seed) { return testtones::pluckedString(f, 0.3, 44100.0, seed); }},
    };
    PitchDetector detector;
    unsigned seed = 0;
    for (const Kind &kind : kinds)
        for (int midi : notes)
            for (double cents : detunings) {
                const double frequency = detuned(noteFrequency(midi), cents);
                const std::vector<float> tone = kind.make(frequency, ++seed);
                const auto estimate = detector.detect(std::span<const float>(tone).last(4096));
                ASSERT_TRUE(estimate) << kind.name << ' ' << frequency;
                const TuningNote note = nearestChromaticNote(estimate->frequency);
                EXPECT_EQ(note.name, noteName(midi)) << kind.name << ' ' << frequency;
                EXPECT_NEAR(note.cents, cents, kind.tolerance) << kind.name << ' ' << frequency;
                EXPECT_GT(estimate->clarity, 0.9) << kind.name << ' ' << frequency;
            }
}

TEST(PitchDetectorTest, TakesSixteenBitSamplesAndOtherRates) {
    const std::vector<float> tone = testtones::sine(196.0, 0.1, 22050.0);
    std::vector<qint16> pcm(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        pcm[i] = static_cast<qint16>(std::lround(tone[i] * 32767));
    PitchDetector detector(22050.0);
    const auto estimate = detector.detect(std::span<const qint16>(pcm));
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(testtones::centsOff(196.0, estimate->frequency), 0.0, 0.5);
}

TEST(PitchDetectorTest, SilenceNoiseAndScrapsGiveNoEstimate) {
    PitchDetector detector;
    EXPECT_FALSE(detector.detect(testtones::silence(0.1)));
    // A tone far below the silence level.
    EXPECT_FALSE(detector.detect(testtones::sine(220.0, 0.1, 44100.0, 0.001)));
    for (unsigned seed = 1; seed <= 20; ++seed)
        EXPECT_FALSE(detector.detect(testtones::whiteNoise(0.1, 44100.0, seed))) << seed;
    // Too short for even the highest pitch to repeat.
    EXPECT_FALSE(detector.detect(std::span<const float>(testtones::sine(1000.0, 0.1)).first(30)));
    EXPECT_FALSE(detector.detect(std::span<const float>()));
}

} // namespace
