#include "AudioService.h"
#include "Sounds.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Real pipelines into a null output (the test environment sets TABVORA_AUDIO_SINK).
TEST(AudioServiceTest, ClipsReachTheOutput) {
    ASSERT_EQ(AudioService::outputDescription().left(8), QStringLiteral("fakesink"));
    AudioService audio;
    QSignalSpy started(&audio, &AudioService::clipStarted);
    QSignalSpy failed(&audio, &AudioService::playbackError);
    ASSERT_TRUE(audio.playClip(builtInClick()));
    ASSERT_TRUE(started.wait(5000));
    // Sounds in quick succession cut off the one still playing; the last one is heard.
    started.clear();
    ASSERT_TRUE(audio.playClip(metronomeSound(QStringLiteral("金属声音"))));
    ASSERT_TRUE(audio.playClip(builtInClick()));
    ASSERT_TRUE(started.wait(5000));
    EXPECT_TRUE(failed.isEmpty());
}

TEST(AudioServiceTest, FilesThatCannotBePlayedAreRefused) {
    AudioService audio;
    QTemporaryDir dir;
    EXPECT_FALSE(audio.playFile(dir.filePath(QStringLiteral("missing.WAV"))));
    EXPECT_FALSE(audio.playClip("RIFF but not really"));
}

} // namespace
