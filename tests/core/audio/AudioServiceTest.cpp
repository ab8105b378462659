#include "AudioService.h"
#include "BackgroundStop.h"
#include "EnvironmentScope.h"
#include "Sounds.h"
#include "WaveFile.h"

#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A clip of one sample value held for a number of samples: mono, 22,050 per second, 16 bits.
QByteArray steadyClip(qint16 value, int samples) {
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian(value, bytes.data() + i * 2);
    return makeWaveFile({1, 22050, 16}, bytes);
}

// How many samples of each value a raw 16-bit file holds, and its last sample.
struct Heard {
    QMap<qint16, int> counts;
    qint16 last = 0;
};
Heard heardIn(const QString &path) {
    QFile file(path);
    Heard heard;
    if (!file.open(QIODevice::ReadOnly))
        return heard;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        heard.last = qFromLittleEndian<qint16>(bytes.constData() + at);
        ++heard.counts[heard.last];
    }
    return heard;
}

// Real pipelines; the output writes what reaches it, in 10 ms pieces in real time, to the end of a
// file, so that the test reads what would have been heard.
TEST(AudioServiceTest, ASoundCutsOffTheOneStillPlayingAndIsHeardWhole) {
    QTemporaryDir dir;
    const QString heardPath = dir.filePath(QStringLiteral("heard.raw"));
    const EnvironmentScope output("TABVORA_AUDIO_SINK",
                                  "audiobuffersplit output-buffer-duration=1/100 ! identity sync=true ! "
                                  "filesink buffer-mode=unbuffered append=true location=" +
                                      QFile::encodeName(heardPath));
    AudioService audio;
    QSignalSpy started(&audio, &AudioService::clipStarted);
    QSignalSpy failed(&audio, &AudioService::playbackError);

    constexpr qint16 first = 1000, last = -2000;
    constexpr int firstLength = 22050, lastLength = 4410; // one second, a fifth of one
    ASSERT_TRUE(audio.playClip(steadyClip(first, firstLength)));
    ASSERT_TRUE(audio.playClip(steadyClip(last, lastLength)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardIn(heardPath).counts.value(last) >= lastLength; }, 5000));
    // The first clip's pipeline is gone by now; whatever it let out is in the file.
    waitForBackgroundStops();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));

    const Heard heard = heardIn(heardPath);
    EXPECT_EQ(heard.counts.value(last), lastLength);
    EXPECT_LT(heard.counts.value(first), firstLength / 2) << "the first clip was not cut off";
    for (const qint16 value : heard.counts.keys())
        EXPECT_TRUE(value == first || value == last) << "heard a sample of neither clip: " << value;
    EXPECT_EQ(heard.last, last);
    EXPECT_TRUE(failed.isEmpty());
}

// The program's own click, into the null output the tests run with.
TEST(AudioServiceTest, ClipsReachTheOutput) {
    ASSERT_EQ(AudioService::outputDescription().left(8), QStringLiteral("fakesink"));
    AudioService audio;
    QSignalSpy started(&audio, &AudioService::clipStarted);
    QSignalSpy failed(&audio, &AudioService::playbackError);
    ASSERT_TRUE(audio.playClip(builtInClick()));
    ASSERT_TRUE(started.wait(5000));
    EXPECT_TRUE(failed.isEmpty());
}

// An output that cannot be opened (a sound server that refuses, a device that is gone) is found
// out off the caller's thread: the clip is taken at once, and the refusal is reported after.
TEST(AudioServiceTest, AnOutputThatCannotOpenIsReportedAfterTheCallerWentOn) {
    const EnvironmentScope output("TABVORA_AUDIO_SINK", "filesink location=/nonexistent/folder/heard.raw");
    AudioService audio;
    QSignalSpy failed(&audio, &AudioService::playbackError);
    ASSERT_TRUE(audio.playClip(builtInClick()));
    EXPECT_TRUE(failed.isEmpty());
    ASSERT_TRUE(failed.wait(10'000));
    // Said by the output's own error on the bus, or by the refused change, whichever comes first.
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    // The next clip tries again with a new output.
    ASSERT_TRUE(audio.playClip(builtInClick()));
    ASSERT_TRUE(failed.wait(10'000));
    waitForBackgroundStops();
}

TEST(AudioServiceTest, FilesThatCannotBePlayedAreRefused) {
    AudioService audio;
    QTemporaryDir dir;
    EXPECT_FALSE(audio.playFile(dir.filePath(QStringLiteral("missing.WAV"))));
    EXPECT_FALSE(audio.playClip("RIFF but not really"));
}

} // namespace
