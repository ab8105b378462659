/*
 * Checks the browser helpers: tempo to beat interval, the accepted speed range, speed parsing, the
 * image-size hint and the metronome sound path.
 */
#include "BrowserRules.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

TEST(BrowserRulesTest, BeatIntervalRoundsToTheNearestMillisecond) {
    // The interval is 60000 ms divided by the speed, rounded: 7 gives 8571.4, so 8571, and 219
    // gives 273.97, so 274.
    const std::pair<int, int> cases[] = {{60, 1000}, {160, 375}, {7, 8571},
                                         {219, 274}, {2, 30000}, {120, 500}};
    for (const auto &[speed, interval] : cases)
        EXPECT_EQ(beatInterval(speed), interval) << speed;
}

TEST(BrowserRulesTest, SpeedsAndHint) {
    EXPECT_TRUE(isValidSpeed(2));
    EXPECT_TRUE(isValidSpeed(219));
    // Only speeds 2 to 219 are valid, so the bounds just outside them and non-positive speeds are
    // refused.
    for (int refused : {1, 220, 0, -5})
        EXPECT_FALSE(isValidSpeed(refused)) << refused;
    EXPECT_EQ(parseSpeed(QStringLiteral(" 96")), 96);
    // A letter o in place of a zero must throw rather than parse partially.
    EXPECT_THROW(parseSpeed(QStringLiteral("6o")), std::runtime_error);
    EXPECT_EQ(browserHint(640, 480), QStringLiteral("曲谱图片大小：640 X 480     单击关闭"));
    EXPECT_EQ(metronomeSoundPath(QStringLiteral("金属声音")), QStringLiteral("sound/金属声音.WAV"));
}
