/*
 * Checks that AutoScroll emits scrollBy with the current step on each tick only while engaged, and
 * that its 100 ms timer runs regardless of engagement.
 */
#include "AutoScroll.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(AutoScrollTest, TicksAskForTheStepOnlyWhileEngaged) {
    AutoScroll scroller;
    QSignalSpy scrolled(&scroller, &AutoScroll::scrollBy);
    scroller.setStep(2);
    scroller.tick();
    EXPECT_TRUE(scrolled.isEmpty());

    scroller.setEngaged(true);
    // A step of 0 is still emitted, so engagement alone decides whether a tick signals.
    for (int step : {2, 10, 0}) {
        scroller.setStep(step);
        scroller.tick();
    }
    ASSERT_EQ(scrolled.size(), 3);
    EXPECT_EQ(scrolled.at(0).first().toInt(), 2);
    EXPECT_EQ(scrolled.at(1).first().toInt(), 10);
    EXPECT_EQ(scrolled.at(2).first().toInt(), 0);

    scroller.setEngaged(false);
    scroller.tick();
    EXPECT_EQ(scrolled.size(), 3);
}

TEST(AutoScrollTest, TheClockTicksEveryTenthOfASecondAndOutlivesDisengaging) {
    AutoScroll scroller;
    EXPECT_EQ(scroller.timer()->interval(), 100);
    EXPECT_FALSE(scroller.isRunning());
    scroller.start();
    EXPECT_TRUE(scroller.isRunning());
    scroller.setEngaged(true);
    // Disengaging leaves the timer running; only stop() halts it.
    scroller.setEngaged(false);
    EXPECT_TRUE(scroller.isRunning());
    scroller.stop();
    EXPECT_FALSE(scroller.isRunning());
}

} // namespace
