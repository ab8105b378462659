#include "GstPtr.h"
#include "RecordingFixture.h"
#include "TCaptureEngine.h"

#include <QFile>

#include <gst/app/gstappsink.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

namespace {

// Mono 16-bit samples as a sink received them, and their rate.
struct Sound {
    std::vector<qint16> samples;
    int rate = 0;
    int peak() const {
        int peak = 0;
        for (const qint16 sample : samples)
            peak = std::max(peak, std::abs(int(sample)));
        return peak;
    }
    // The pitch of a pure tone, from how often it crosses zero.
    double frequency() const {
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        return samples.empty() ? 0 : crossings / 2.0 * rate / double(samples.size());
    }
};

// Appends what the sample holds; false when there is no sample (the end, or nothing came in time).
bool append(GstSample *sample, Sound &sound) {
    if (!sample)
        return false;
    gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "rate", &sound.rate);
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *begin = reinterpret_cast<const qint16 *>(map.data);
        sound.samples.insert(sound.samples.end(), begin, begin + map.size / sizeof(qint16));
        gst_buffer_unmap(buffer, &map);
    }
    return true;
}

// A quarter of a second of what reaches the sound output, from sound taken a tenth of a second
// after the running time given: what the source had made before a change is passed over.
Sound heardAfter(GstElement *pipeline, GstClockTime after) {
    Sound sound;
    const GstPtr<GstElement> sink = pipeline ? elementByName(pipeline, "soundout") : nullptr;
    if (!sink)
        return sound;
    while (sound.rate == 0 || sound.samples.size() < size_t(sound.rate / 4)) {
        const GstPtr<GstSample> sample(
            gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND));
        if (!sample)
            break;
        const GstClockTime taken = GST_BUFFER_PTS(gst_sample_get_buffer(sample.get()));
        if (GST_CLOCK_TIME_IS_VALID(taken) && taken > after + GST_SECOND / 10)
            append(sample.get(), sound);
    }
    return sound;
}

// The sound stream of a recorded file, as GStreamer's own demuxer reads it.
Sound recordedSound(const QString &file) {
    Sound sound;
    GError *error = nullptr;
    const GstPtr<GstElement> pipeline(gst_parse_launch(
        QStringLiteral(
            "filesrc location=\"%1\" ! avidemux name=demux demux.video_0 ! queue ! fakesink sync=false "
            "demux.audio_0 ! queue ! audioconvert ! audio/x-raw,format=S16LE,channels=1 "
            "! appsink name=recorded sync=false")
            .arg(file)
            .toUtf8()
            .constData(),
        &error));
    const GstPtr<GError> refused(error);
    if (!pipeline)
        return sound;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const GstPtr<GstElement> sink = elementByName(pipeline.get(), "recorded");
    while (append(
        GstPtr<GstSample>(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND)).get(),
        sound)) {
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return sound;
}

// The virtual devices, with the test-tone microphone chosen and the sound output a sink the tests
// read from.
class AudioSideTest : public RecordingFixture {
protected:
    AudioSideTest() {
        qputenv("VIRECO_AUDIO_SINK",
                "audioconvert ! audio/x-raw,format=S16LE,channels=1 ! appsink name=soundout sync=false");
        engine->setAudioDevice(
            int(linesOf(engine->AudioDevices()).indexOf(QStringLiteral("Virtual test-tone microphone"))));
    }
    ~AudioSideTest() override { qunsetenv("VIRECO_AUDIO_SINK"); }

    // The preview's running time; 0 while it is still starting, when all its sound is still to come.
    GstClockTime now() const {
        const GstClockTime time = gst_element_get_current_running_time(engine->previewPipeline());
        return GST_CLOCK_TIME_IS_VALID(time) ? time : 0;
    }
    bool playsSound() const {
        return engine->previewPipeline() && elementByName(engine->previewPipeline(), "soundout");
    }
    // A change that restarts the preview; the new one plays once the one before has let go of the
    // devices, and its first frame tells.
    void restarting(const std::function<void()> &change) {
        QSignalSpy started(engine.get(), &TCaptureEngine::OnPreviewStarted);
        change();
        ASSERT_TRUE(started.wait(10'000));
    }
};

TEST_F(AudioSideTest, TheInputAndItsLevelAreHeardAtTheOutput) {
    ASSERT_TRUE(engine->IsPreviewStarted());
    EXPECT_FALSE(playsSound()) << "the preview plays no sound until asked";
    ASSERT_NO_FATAL_FAILURE(restarting([this] { engine->setAudioRendering(true); }));
    ASSERT_TRUE(engine->IsPreviewStarted());
    ASSERT_TRUE(playsSound());
    // Each change is made on the running preview.
    const struct {
        int input;
        int level;
        double frequency; // 0: silence
    } cases[] = {{0, 0, 440}, {1, 0, 1000}, {1, -10000, 0}, {0, -5000, 440}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << ", level " << c.level);
        engine->setAudioInput(c.input);
        engine->setAudioInputLevel(c.level);
        const Sound sound = heardAfter(engine->previewPipeline(), now());
        ASSERT_GT(sound.samples.size(), 0u);
        if (c.frequency == 0) {
            EXPECT_EQ(sound.peak(), 0);
        } else {
            EXPECT_GT(sound.peak(), 1000);
            EXPECT_NEAR(sound.frequency(), c.frequency, c.frequency * 0.05);
        }
    }
    EXPECT_EQ(engine->AudioInput(), 0);
    EXPECT_EQ(engine->AudioInputLevel, -5000);
    engine->setAudioRendering(false);
    EXPECT_TRUE(engine->IsPreviewStarted());
    EXPECT_FALSE(playsSound());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AudioSideTest, OutOfRangeValuesAreRefused) {
    const QString level = QStringLiteral("Error Audio level value out of range");
    const QString input = QStringLiteral("Error Audio input index out of range");
    const struct {
        std::function<void(TCaptureEngine &)> change;
        QString error; // empty: accepted or ignored without a word
    } cases[] = {
        {[](TCaptureEngine &e) { e.setAudioInputLevel(1); }, level},
        {[](TCaptureEngine &e) { e.setAudioInputLevel(-10001); }, level},
        {[](TCaptureEngine &e) { e.setAudioInputLevel(-10000); }, {}},
        {[](TCaptureEngine &e) { e.setAudioInput(2); }, input},
        {[](TCaptureEngine &e) { e.setAudioInput(-1); }, {}},
        {[](TCaptureEngine &e) { e.setAudioInput(1); }, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        errors.clear();
        cases[i].change(*engine);
        EXPECT_EQ(errors, cases[i].error.isEmpty() ? QStringList() : QStringList{cases[i].error});
    }
    EXPECT_EQ(engine->AudioInputLevel, -10000);
    EXPECT_EQ(engine->AudioInput(), 1);
}

// The level reaches what is recorded; the sound played while recording is the recorded sound, and
// switching it on or off is refused while a recording runs.
TEST_F(AudioSideTest, TheInputLevelReachesTheRecording) {
    engine->AudioCapture = true;
    const struct {
        int level;
        bool rendering;
    } cases[] = {{0, false}, {-10000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        engine->setAudioInputLevel(c.level);
        engine->setAudioRendering(c.rendering);
        QSignalSpy started(engine.get(), &TCaptureEngine::OnCaptureStarted);
        ASSERT_TRUE(engine->StartCapture());
        ASSERT_TRUE(started.wait(10'000));
        ASSERT_EQ(playsSound(), c.rendering);
        if (c.rendering) {
            const Sound heard = heardAfter(engine->previewPipeline(), 0);
            EXPECT_GT(heard.samples.size(), 0u);
            EXPECT_EQ(heard.peak(), 0);
        }
        errors.clear();
        engine->setAudioRendering(!c.rendering);
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error already capturing")});
        EXPECT_EQ(engine->AudioRendering, c.rendering);
        ASSERT_TRUE(stopAndWait());
        const Sound recorded = recordedSound(completedFile);
        ASSERT_GT(recorded.samples.size(), 0u) << completedFile.toStdString();
        EXPECT_EQ(recorded.peak() > 1000, c.level == 0) << recorded.peak();
        EXPECT_EQ(recorded.peak() == 0, c.level == -10000) << recorded.peak();
    }
}

} // namespace
