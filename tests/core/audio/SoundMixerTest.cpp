#include "SoundMixer.h"
#include "DrumSounds.h"
#include "Sounds.h"
#include "WaveFile.h"

#include "BackgroundStop.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

MixerSamples samples(std::vector<qint16> values) {
    return std::make_shared<const std::vector<qint16>>(std::move(values));
}

// Waits for the signal with that voice, letting the pipeline play in real time meanwhile.
bool reported(QSignalSpy &spy, quint64 voice) {
    auto seen = [&] {
        return std::any_of(spy.begin(), spy.end(), [voice](const QList<QVariant> &args) {
            return args.at(0).toULongLong() == voice;
        });
    };
    while (!seen())
        if (!spy.wait(5000))
            return false;
    return true;
}

TEST(SoundMixerTest, MixingSumsTheVoicesAndClips) {
    std::vector<MixerVoice> voices{
        {1, samples({1000, -2000, 30000, -30000, 7}), 0},
        {2, samples({9, 9, 500, 500, 10000, -10000}), 2}, // already two samples in
        {3, samples({}), 0},
    };
    std::vector<qint16> out(6, 1234);
    mixVoices(out, voices);
    // The second voice runs out after four samples, the first after five; both add silence then.
    EXPECT_EQ(out, (std::vector<qint16>{1500, -1500, 32767, -32768, 7, 0}));
    EXPECT_EQ(voices[0].remaining(), 0u);
    EXPECT_EQ(voices[1].remaining(), 0u);

    // What is left carries on where the last step stopped.
    voices = {{1, samples({1, 2, 3, 4}), 0}};
    std::vector<qint16> first(3), second(3);
    mixVoices(first, voices);
    mixVoices(second, voices);
    EXPECT_EQ(first, (std::vector<qint16>{1, 2, 3}));
    EXPECT_EQ(second, (std::vector<qint16>{4, 0, 0}));
}

TEST(SoundMixerTest, OverTheCapTheVoiceNearestItsEndGivesWay) {
    const MixerSamples longSound = samples(std::vector<qint16>(10000));
    const MixerSamples shortSound = samples(std::vector<qint16>(300));
    const struct {
        const char *what;
        std::vector<MixerVoice> voices;
        std::ptrdiff_t dropped;
    } cases[] = {
        {"nearest its end", {{1, longSound, 2000}, {2, longSound, 9000}, {3, longSound, 5000}}, 1},
        {"a short hit just made stays", {{1, longSound, 2000}, {2, longSound, 6000}, {3, shortSound, 0}}, 1},
        {"all just made: the longest sounding",
         {{1, longSound, 100}, {2, shortSound, 0}, {3, longSound, 400}},
         2},
        {"none", {}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(voiceToDrop(c.voices, 1000), c.dropped) << c.what;
}

TEST(SoundMixerTest, SoundsAreBroughtToTheMixersFormat) {
    // The metronome's click: mono, 22,050 samples per second.
    const MixerSamples click = SoundMixer::decode(builtInClick());
    ASSERT_TRUE(click);
    EXPECT_EQ(click->size(), 573u * 2 * 2); // twice the frames, two sides each
    for (std::size_t i = 0; i < click->size(); i += 2)
        ASSERT_EQ((*click)[i], (*click)[i + 1]);
    EXPECT_FALSE(SoundMixer::decode("not a wave"));
    EXPECT_FALSE(SoundMixer::decode(makeWaveFile({1, 44100, 16}, {})));
}

// Real pipeline into the test output (fakesink playing in real time).
TEST(SoundMixerTest, ACrashRingsOnUnderASnareHit) {
    SoundMixer mixer;
    QSignalSpy started(&mixer, &SoundMixer::voiceStarted);
    QSignalSpy finished(&mixer, &SoundMixer::voiceFinished);
    QSignalSpy failed(&mixer, &SoundMixer::playbackError);

    const quint64 crash = mixer.play(SoundMixer::decode(drumSound(Drum::Crash)));
    ASSERT_NE(crash, 0u);
    ASSERT_TRUE(reported(started, crash));
    const quint64 snare = mixer.play(SoundMixer::decode(drumSound(Drum::Snare)));
    ASSERT_NE(snare, 0u);
    ASSERT_TRUE(reported(started, snare));
    EXPECT_TRUE(mixer.isActive(crash));
    EXPECT_EQ(mixer.activeVoiceCount(), 2);

    // The snare plays to its end while the crash is still ringing.
    ASSERT_TRUE(reported(finished, snare));
    EXPECT_FALSE(mixer.isActive(snare));
    EXPECT_TRUE(mixer.isActive(crash));
    EXPECT_EQ(finished.count(), 1);

    mixer.stop();
    EXPECT_FALSE(mixer.isActive(crash));
    EXPECT_EQ(finished.count(), 2);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(mixer.play(nullptr), 0u);
}

// A mixer that goes while hits start and end: whatever its streaming thread still had to tell reaches
// nobody, not even a mixer made right after it (which may well take its place, and numbers its voices
// from 1 again).
TEST(SoundMixerTest, AMixerThatGoesWhilePlayingTellsNothingMore) {
    auto mixer = std::make_unique<SoundMixer>();
    QSignalSpy hitsStarted(mixer.get(), &SoundMixer::voiceStarted);
    // 12 to 96 ms long: their ends are reported one after another while the mixer goes.
    for (std::size_t i = 1; i <= 8; ++i)
        ASSERT_NE(mixer->play(samples(std::vector<qint16>(i * 529 * SoundMixer::channels, 1000))), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hitsStarted.size() == 8; }, 5000));
    ASSERT_GT(mixer->activeVoiceCount(), 0) << "every hit ended before the mixer went";
    mixer.reset();
    waitForBackgroundStops();

    SoundMixer next;
    QSignalSpy started(&next, &SoundMixer::voiceStarted);
    QSignalSpy finished(&next, &SoundMixer::voiceFinished);
    const quint64 voice =
        next.play(samples(std::vector<qint16>(SoundMixer::sampleRate * SoundMixer::channels)));
    ASSERT_EQ(voice, 1u);
    ASSERT_TRUE(reported(started, voice));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(next.isActive(voice));
}

} // namespace
