/*
 * Checks the zoom arithmetic: a step scales a size up or down and drops the fraction, limits stop
 * zooming past a bound but always allow the way back, and a scrolling line step.
 */
#include "Zoom.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoomTest, StepsCutTheFractionAndCompound) {
    const struct {
        QSize start;
        const char *steps; // '+' enlarge, '-' shrink
        // The cases fit a factor of 5/4 up and 4/5 down, cut each time: 21 grows to 26, which
        // shrinks to 20, not 21; a width of 3 stays 3, since 3.75 is cut.
        QSize expected;
    } cases[] = {
        {{100, 80}, "+", {125, 100}}, {{100, 80}, "+-", {100, 80}}, {{7, 7}, "-", {5, 5}},
        {{21, 21}, "+", {26, 26}},    {{21, 21}, "+-", {20, 20}},   {{1, 1}, "-", {0, 0}},
        {{3, 9}, "++", {3, 13}},
    };
    for (const auto &c : cases) {
        QSize size = c.start;
        for (const char *step = c.steps; *step; ++step)
            size = *step == '+' ? enlargedSize(size) : shrunkSize(size);
        EXPECT_EQ(size, c.expected) << c.start.width() << "x" << c.start.height() << " " << c.steps;
    }
}

TEST(ZoomTest, LimitsStopBeyondTheBoundsAndAlwaysAllowTheWayBack) {
    ZoomLimits limits;
    limits.enlarged(4001);
    EXPECT_FALSE(limits.canEnlarge());
    EXPECT_TRUE(limits.canShrink());
    limits.shrunk(3200);
    EXPECT_TRUE(limits.canEnlarge());

    limits.shrunk(39);
    EXPECT_FALSE(limits.canShrink());
    EXPECT_TRUE(limits.canEnlarge());
    limits.enlarged(48);
    EXPECT_TRUE(limits.canShrink());

    limits.shrunk(30);
    limits.reset();
    EXPECT_TRUE(limits.canShrink() && limits.canEnlarge());
}

TEST(ZoomTest, LineStepIsATenthOfNineTenths) {
    // 500 gives nine tenths, 450, and a tenth of that, 45; 99 gives 8.
    EXPECT_EQ(pictureLineStep(500), 45);
    EXPECT_EQ(pictureLineStep(99), 8);
    EXPECT_EQ(pictureLineStep(0), 0);
}

} // namespace
