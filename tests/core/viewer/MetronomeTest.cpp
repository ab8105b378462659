#include "Metronome.h"
#include "AudioService.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Real audio pipelines into the null output the test program sets up.
class MetronomeTest : public ::testing::Test {
protected:
    AudioService audio;
    Metronome metronome{[this]() -> AudioService & { return audio; }};
    QSignalSpy started{&metronome, &Metronome::started};
    QSignalSpy stopped{&metronome, &Metronome::stopped};
    QSignalSpy failed{&metronome, &Metronome::soundFailed};
    QSignalSpy clips{&audio, &AudioService::clipStarted};
};

TEST_F(MetronomeTest, StartsAtTheIntervalAndStops) {
    EXPECT_EQ(metronome.timer()->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(metronome.isRunning());

    metronome.start(375);
    EXPECT_TRUE(metronome.isRunning());
    EXPECT_TRUE(metronome.isEngaged());
    EXPECT_EQ(metronome.interval(), 375);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().first().toInt(), 375);

    metronome.stop();
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_EQ(stopped.size(), 1);
    // Stopping what is not running tells nobody.
    metronome.stop();
    EXPECT_EQ(stopped.size(), 1);
}

TEST_F(MetronomeTest, TheBuiltInClickReachesTheOutput) {
    EXPECT_EQ(metronome.sound(), QStringLiteral("默认声音"));
    metronome.start(1000);
    metronome.tick();
    ASSERT_TRUE(clips.wait(5000));
    EXPECT_TRUE(failed.isEmpty());
}

// A sound file that does not exist makes every attempt to play visible at once.
TEST_F(MetronomeTest, TicksSoundOnlyWhileEngaged) {
    metronome.setSound(QStringLiteral("no such sound"));
    metronome.tick();
    EXPECT_TRUE(failed.isEmpty());

    metronome.start(500);
    metronome.tick();
    EXPECT_EQ(failed.size(), 1);
    // The metronome keeps beating; the next tick tries again.
    EXPECT_TRUE(metronome.isRunning());

    // Disengaged while running: silent, and the next tick stops it.
    metronome.setEngaged(false);
    EXPECT_TRUE(metronome.isRunning());
    metronome.tick();
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_EQ(stopped.size(), 1);

    // A tick after stop does nothing at all.
    metronome.tick();
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_EQ(failed.size(), 1);

    // Engaged without running, a tick still sounds.
    metronome.setEngaged(true);
    metronome.tick();
    EXPECT_EQ(failed.size(), 2);
}

} // namespace
