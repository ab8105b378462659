/*
 * Checks the built-in click and the five metronome sounds as PCM WAVE data, both at fixed byte
 * offsets and through readWaveFile, and checks that readWaveFile refuses input that is not PCM
 * WAVE.
 */
#include "Sounds.h"
#include "LittleEndianField.h"
#include "WaveFile.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

TEST(SoundsTest, BuiltInClickHasItsExactFormat) {
    const QByteArray &click = builtInClick();
    ASSERT_EQ(click.size(), 1192);
    EXPECT_TRUE(click.startsWith("RIFF"));
    EXPECT_EQ(field(click, 4, 4), 1192u - 8);
    EXPECT_EQ(click.mid(8, 8), QByteArray("WAVEfmt "));
    // An 18-byte fmt chunk, two bytes longer than the usual 16, moves the data tag to offset 38
    // and its size to 42, leaving 1192 − 46 = 1146 sample bytes.
    EXPECT_EQ(field(click, 16, 4), 18u);    // format chunk size
    EXPECT_EQ(field(click, 20, 2), 1u);     // PCM
    EXPECT_EQ(field(click, 22, 2), 1u);     // mono
    EXPECT_EQ(field(click, 24, 4), 22050u); // samples per second
    EXPECT_EQ(field(click, 28, 4), 44100u); // bytes per second
    EXPECT_EQ(field(click, 32, 2), 2u);     // block align
    EXPECT_EQ(field(click, 34, 2), 16u);    // bits per sample
    EXPECT_EQ(click.mid(38, 4), QByteArray("data"));
    EXPECT_EQ(field(click, 42, 4), 1146u);

    const auto parsed = readWaveFile(click);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->samples.size(), 1146);
    // Not all zeros, so the click is not silence.
    EXPECT_NE(parsed->samples, QByteArray(1146, '\0'));
}

TEST(SoundsTest, FiveDifferentSoundFiles) {
    const QStringList names = metronomeSoundNames();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("金属声音"), QStringLiteral("拍掌声音"), QStringLiteral("敲瓶子声"),
                           QStringLiteral("轻脆声音"), QStringLiteral("敲锅盖声")}));
    QList<QByteArray> seen;
    for (const QString &name : names) {
        const QByteArray sound = metronomeSound(name);
        const auto parsed = readWaveFile(sound);
        ASSERT_TRUE(parsed) << name.toStdString();
        EXPECT_GT(parsed->samples.size(), 1000);
        // Each name gives different bytes.
        EXPECT_FALSE(seen.contains(sound));
        seen << sound;
    }
    EXPECT_TRUE(metronomeSound(QStringLiteral("no such sound")).isEmpty());
}

TEST(WaveFileTest, RefusesWhatIsNotPcmWave) {
    EXPECT_FALSE(readWaveFile("not a wave"));
    QByteArray compressed = builtInClick();
    // Offset 20 holds the format tag; any value other than 1 is refused.
    compressed[20] = 2; // ADPCM
    EXPECT_FALSE(readWaveFile(compressed));
}

} // namespace
