#include "Metronome.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The metronome's own audio stream into the null output the test program sets up, synchronised
// to the clock: beats are reported as the stream is made.
class MetronomeTest : public ::testing::Test {
protected:
    // Waits for the next beat the stream reports.
    BeatEvent nextBeat() {
        const qsizetype before = beats.size();
        if (!QTest::qWaitFor([&] { return beats.size() > before; }, 5000))
            return {-1};
        return beats.at(before).first().value<BeatEvent>();
    }

    Metronome metronome;
    QSignalSpy started{&metronome, &Metronome::started};
    QSignalSpy stopped{&metronome, &Metronome::stopped};
    QSignalSpy failed{&metronome, &Metronome::soundFailed};
    QSignalSpy beats{&metronome.clock(), &BeatClock::beat};
};

TEST_F(MetronomeTest, BeatsInTheStreamFromOneIntervalAfterTheStartAndStops) {
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_EQ(metronome.sound(), QStringLiteral("默认声音"));

    metronome.start(100);
    EXPECT_TRUE(metronome.isRunning());
    EXPECT_TRUE(metronome.isEngaged());
    EXPECT_EQ(metronome.interval(), 100);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().first().toInt(), 100);

    const BeatEvent first = nextBeat();
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(first.streamTimeNs, 100'000'000);
    EXPECT_TRUE(first.sounded);
    EXPECT_EQ(nextBeat().streamTimeNs, 200'000'000);
    metronome.tick();
    EXPECT_TRUE(metronome.isRunning());
    EXPECT_TRUE(failed.isEmpty());

    metronome.stop();
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_EQ(stopped.size(), 1);
    // Stopping what is not running tells nobody.
    metronome.stop();
    EXPECT_EQ(stopped.size(), 1);
}

TEST_F(MetronomeTest, DisengagedItFallsSilentAndStopsAtItsNextBeat) {
    metronome.start(100);
    ASSERT_TRUE(nextBeat().sounded);
    metronome.setEngaged(false);
    // The next beat not yet in the stream is silent; the owner's tick then stops the metronome.
    BeatEvent beat;
    do
        beat = nextBeat();
    while (beat.number >= 0 && beat.sounded);
    ASSERT_GE(beat.number, 0);
    EXPECT_TRUE(metronome.isRunning());
    metronome.tick();
    EXPECT_FALSE(metronome.isRunning());
    EXPECT_EQ(stopped.size(), 1);
    // A tick after the stop does nothing at all.
    metronome.tick();
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
}

TEST_F(MetronomeTest, AMissingSoundBeatsInSilenceAndSaysSoAtEachBeat) {
    metronome.setSound(QStringLiteral("no such sound"));
    metronome.start(100);
    EXPECT_FALSE(nextBeat().sounded);
    metronome.tick();
    EXPECT_EQ(failed.size(), 1);
    // The metronome keeps beating; the next choice is heard from a later beat.
    EXPECT_TRUE(metronome.isRunning());
    metronome.setSound(QStringLiteral("默认声音"));
    BeatEvent beat;
    do
        beat = nextBeat();
    while (beat.number >= 0 && !beat.sounded);
    ASSERT_GE(beat.number, 0);
    metronome.tick();
    EXPECT_EQ(failed.size(), 1);
}

} // namespace
