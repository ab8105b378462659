/*
 * Tests the tuner on tones fed to it directly, then on a live test source through GStreamer, then
 * the audio input's reports of failure, and finally the reference tone as read back by wavparse.
 * The tuner's reading signal carries note name, string number, frequency and cents, which the
 * tests take by index; silence marks the end of a sound.
 */
#include "Tuner.h"
#include "AudioInput.h"
#include "EnvironmentScope.h"
#include "ReferenceTone.h"
#include "TestTones.h"
#include "TuningNote.h"

#include "GstPtr.h"
#include "PipelineParsing.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Feeds samples in blocks of uneven size, as a sound card might deliver them.
void feedInBlocks(Tuner &tuner, const std::vector<float> &samples) {
    // The sizes cycle unevenly, so the tuner has to join samples across calls; the last block is
    // cut to what remains.
    const size_t sizes[] = {441, 1024, 37, 2000};
    for (size_t at = 0, i = 0; at < samples.size(); ++i) {
        const size_t n = std::min(sizes[i % 4], samples.size() - at);
        tuner.feed(std::span<const float>(samples).subspan(at, n));
        at += n;
    }
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(TunerTest, ReportsTheStringOrTheNoteAndThenSilence) {
    struct Case {
        Tuner::Mode mode;
        double frequency;
        const char *note;
        int string;
        double cents;
    };
    // String numbers follow the tests: 6 is E2, 5 is A2, 3 is G3; in chromatic mode a note that is
    // no open string reports 0.
    const Case cases[] = {
        {Tuner::Mode::StandardTuning, testtones::detuned(196.0, 10), "G3", 3, 10},
        {Tuner::Mode::StandardTuning, testtones::detuned(110.0, -40), "A2", 5, -40},
        // A semitone above A: still the A string in standard tuning, its own note in the chromatic.
        {Tuner::Mode::StandardTuning, noteFrequency(46), "A2", 5, 100},
        {Tuner::Mode::Chromatic, noteFrequency(46), "A#2", 0, 0},
        {Tuner::Mode::Chromatic, testtones::detuned(82.407, -3), "E2", 6, -3},
        {Tuner::Mode::Chromatic, testtones::detuned(1318.51, 40), "E6", 0, 40},
    };
    for (const Case &c : cases) {
        Tuner tuner;
        tuner.setMode(c.mode);
        QSignalSpy readings(&tuner, &Tuner::reading);
        QSignalSpy silences(&tuner, &Tuner::silence);
        // The trailing 0.3 s of silence must end the tone with exactly one silence signal.
        feedInBlocks(tuner, joined({testtones::silence(0.1), testtones::pluckedString(c.frequency, 0.5),
                                    testtones::silence(0.3)}));
        ASSERT_FALSE(readings.isEmpty()) << c.note;
        const QList<QVariant> last = readings.last();
        EXPECT_EQ(last.at(0).toString(), QLatin1String(c.note));
        EXPECT_EQ(last.at(1).toInt(), c.string) << c.note;
        // The reported frequency lies within one cent of the tone fed in.
        EXPECT_NEAR(testtones::centsOff(c.frequency, last.at(2).toDouble()), 0.0, 1.0) << c.note;
        EXPECT_NEAR(last.at(3).toDouble(), c.cents, 1.0) << c.note;
        EXPECT_EQ(silences.size(), 1) << c.note;
    }
}

TEST(TunerTest, NoiseGivesNoReading) {
    Tuner tuner;
    QSignalSpy readings(&tuner, &Tuner::reading);
    QSignalSpy silences(&tuner, &Tuner::silence);
    // Noise gives neither a reading nor a silence signal.
    feedInBlocks(tuner, joined({testtones::silence(0.2), testtones::whiteNoise(1.0)}));
    EXPECT_TRUE(readings.isEmpty());
    EXPECT_TRUE(silences.isEmpty());
}

// A real pipeline from a test source: the tone reaches the tuner through GStreamer.
TEST(TunerTest, ListensToTheSoundInput) {
    // The scope sets the variable for this test and restores it on leaving.
    const EnvironmentScope source("TABVORA_AUDIO_SOURCE", "audiotestsrc freq=196 is-live=true");
    Tuner tuner;
    QSignalSpy readings(&tuner, &Tuner::reading);
    QSignalSpy failures(&tuner, &Tuner::inputFailed);
    ASSERT_TRUE(tuner.start());
    EXPECT_TRUE(tuner.listening());
    ASSERT_TRUE(readings.wait(10000));
    tuner.stop();
    EXPECT_FALSE(tuner.listening());
    const QList<QVariant> first = readings.first();
    EXPECT_EQ(first.at(0).toString(), QStringLiteral("G3"));
    EXPECT_EQ(first.at(1).toInt(), 3);
    // The expected cents are those of 196 Hz against note 55.
    EXPECT_NEAR(first.at(3).toDouble(), testtones::centsOff(noteFrequency(55), 196.0), 1.0);
    EXPECT_TRUE(failures.isEmpty());
}

TEST(TunerTest, AMissingInputIsReported) {
    // An element that does not exist, a device that cannot be opened, and one that stops
    // delivering after a moment.
    const char *const sources[] = {"nosuchaudiosource", "filesrc location=/nonexistent/input.raw",
                                   "audiotestsrc num-buffers=3 is-live=true"};
    for (const char *description : sources) {
        const EnvironmentScope source("TABVORA_AUDIO_SOURCE", description);
        AudioInput input;
        QSignalSpy failures(&input, &AudioInput::failed);
        // A source may fail inside start, which then returns false, or later while running; either
        // way exactly one failure must be reported.
        if (input.start()) {
            ASSERT_TRUE(failures.wait(10000)) << description;
        }
        EXPECT_EQ(failures.size(), 1) << description;
        EXPECT_FALSE(input.listening()) << description;
    }
}

// The reference tone, read back by GStreamer's own WAVE reader: its format, length and pitch.
TEST(ReferenceToneTest, IsATwoSecondNoteOfThePitchAskedFor) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    for (const OpenString &string : openStrings()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(referenceTone(string.frequency));
        file.close();

        // GStreamer must be initialised before the pipeline is parsed.
        ensureGstInitialised();
        ParsedPipeline parsed = parsePipeline(
            QStringLiteral("filesrc location=\"%1\" ! wavparse ! appsink name=out sync=false").arg(path));
        ASSERT_TRUE(parsed.pipeline) << parsed.error.toStdString();
        const GstPtr<GstElement> sink = elementByName(parsed.pipeline.get(), "out");
        gst_element_set_state(parsed.pipeline.get(), GST_STATE_PLAYING);
        std::vector<float> samples;
        QString format;
        int rate = 0, channels = 0;
        // The pull returns null at end of stream, which ends the loop.
        while (const GstPtr<GstSample> sample{gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))}) {
            const GstStructure *caps = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
            format = QString::fromUtf8(gst_structure_get_string(caps, "format"));
            gst_structure_get_int(caps, "rate", &rate);
            gst_structure_get_int(caps, "channels", &channels);
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample.get());
            ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
            // Each S16LE sample is two bytes, scaled by 32768 into the range −1 to 1.
            for (gsize i = 0; i + 1 < map.size; i += 2) {
                qint16 value;
                std::memcpy(&value, map.data + i, 2);
                samples.push_back(value / 32768.0f);
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_element_set_state(parsed.pipeline.get(), GST_STATE_NULL);

        EXPECT_EQ(format, QStringLiteral("S16LE"));
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 1);
        // Two seconds at 44100 Hz mono gives 88200 samples.
        EXPECT_EQ(samples.size(), 88200u);
        PitchDetector detector;
        // 4096 samples starting 0.5 s in, clear of the tone's start.
        const auto estimate = detector.detect(std::span<const float>(samples).subspan(22050, 4096));
        ASSERT_TRUE(estimate) << string.name;
        EXPECT_NEAR(testtones::centsOff(string.frequency, estimate->frequency), 0.0, 0.5) << string.name;
    }
}

} // namespace
