/*
 * Checks that writeSoundFiles writes each drum of the kit as its own WAVE file that GStreamer can
 * decode. decodeWithGstreamer runs a parsed pipeline into an app sink and collects the rate and
 * mono 16-bit samples. The test then checks each file's name, rate, length range, loudness in its
 * first 50 ms, and that no two drums share their samples. zeroCrossingRate then tells the low kick
 * from the high hi-hats.
 */
#include "DrumSounds.h"
#include "GstPtr.h"
#include "Sounds.h"

#include <QDir>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A sound file as GStreamer's WAVE demuxer reads it, brought to one channel of 16-bit samples.
struct Decoded {
    // Stays 0 when the pipeline cannot be built or no sample arrives, and seconds() then returns 0
    // instead of dividing by zero.
    int rate = 0;
    std::vector<qint16> samples;

    // Example: 22,050 samples at 44,100 per second give 0.5 s.
    double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

Decoded decodeWithGstreamer(const QString &path) {
    gst_init(nullptr, nullptr);
    GError *error = nullptr;
    GstPtr<GstElement> pipeline(
        gst_parse_launch("filesrc name=file ! wavparse ! audioconvert ! "
                         "audio/x-raw,format=S16LE,channels=1 ! appsink name=sink sync=false",
                         &error));
    // Takes ownership of any parse error so it is freed on every return; a pipeline can come back
    // together with an error, so both are checked.
    const GstPtr<GError> refused(error);
    Decoded decoded;
    if (!pipeline || refused)
        return decoded;
    g_object_set(elementByName(pipeline.get(), "file").get(), "location", path.toLocal8Bit().constData(),
                 nullptr);
    const GstPtr<GstElement> sink = elementByName(pipeline.get(), "sink");
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // gst_app_sink_pull_sample blocks until a sample arrives and returns null at end of stream or
    // when the pipeline stops, which ends the loop.
    while (GstPtr<GstSample> sample{gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))}) {
        gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0), "rate",
                              &decoded.rate);
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto *from = reinterpret_cast<const qint16 *>(map.data);
            // map.size counts bytes, so halving it gives the number of samples; the caps force
            // S16LE mono, so each sample is one qint16.
            decoded.samples.insert(decoded.samples.end(), from, from + map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return decoded;
}

// Sign changes per second: about twice the frequency that carries most of the sound.
double zeroCrossingRate(const Decoded &sound) {
    int crossings = 0;
    for (std::size_t i = 1; i < sound.samples.size(); ++i)
        crossings += (sound.samples[i - 1] < 0) != (sound.samples[i] < 0);
    // Example: 880 sign changes over a one-second sound give 880, a tone near 440 Hz.
    return crossings / sound.seconds();
}

TEST(DrumSoundsTest, EveryDrumIsWrittenAsAPlayableWaveOfItsOwn) {
    QTemporaryDir dir;
    // An empty string returned means that writing succeeded.
    ASSERT_EQ(writeSoundFiles(dir.filePath(QStringLiteral("sound"))), QString());
    const QDir sounds(dir.filePath(QStringLiteral("sound")));

    const struct {
        Drum drum;
        QString file;
        double shortest, longest; // seconds
    } kit[] = {
        {Drum::Kick, QStringLiteral("drum-kick.wav"), 0.3, 1.0},
        {Drum::Snare, QStringLiteral("drum-snare.wav"), 0.15, 0.6},
        {Drum::ClosedHiHat, QStringLiteral("drum-hihat-closed.wav"), 0.05, 0.3},
        {Drum::OpenHiHat, QStringLiteral("drum-hihat-open.wav"), 0.3, 1.5},
        {Drum::HighTom, QStringLiteral("drum-tom-high.wav"), 0.4, 1.5},
        {Drum::MiddleTom, QStringLiteral("drum-tom-middle.wav"), 0.4, 1.5},
        {Drum::FloorTom, QStringLiteral("drum-tom-floor.wav"), 0.5, 2.0},
        {Drum::Crash, QStringLiteral("drum-crash.wav"), 1.5, 4.0},
        {Drum::Ride, QStringLiteral("drum-ride.wav"), 1.5, 4.0},
    };
    // A drum added to drumKit without a row in this table fails here at once.
    ASSERT_EQ(std::size(kit), drumKit.size());
    std::vector<std::vector<qint16>> heard;
    for (const auto &piece : kit) {
        SCOPED_TRACE(piece.file.toStdString());
        EXPECT_EQ(drumFileName(piece.drum), piece.file);
        const Decoded sound = decodeWithGstreamer(sounds.filePath(piece.file));
        EXPECT_EQ(sound.rate, 44100);
        EXPECT_GE(sound.seconds(), piece.shortest);
        EXPECT_LE(sound.seconds(), piece.longest);
        // Loud where it is struck: the first 50 ms.
        double energy = 0;
        // 2,205 samples is 50 ms at 44,100 per second; a shorter sound uses all of its samples.
        const std::size_t attack = std::min<std::size_t>(sound.samples.size(), 2205);
        for (std::size_t i = 0; i < attack; ++i)
            energy += static_cast<double>(sound.samples[i]) * sound.samples[i];
        // Root mean square of the attack. The max with 1 keeps an empty sound from dividing by
        // zero; such a sound gives 0 and fails the check.
        EXPECT_GT(std::sqrt(energy / static_cast<double>(std::max<std::size_t>(attack, 1))), 3000.0);
        // Each drum's samples must differ from every earlier drum's, so no file is a copy of
        // another.
        EXPECT_EQ(std::count(heard.begin(), heard.end(), sound.samples), 0);
        heard.push_back(sound.samples);
    }

    // The kick is a deep thump, the hi-hats a hiss far up.
    EXPECT_LT(zeroCrossingRate(decodeWithGstreamer(sounds.filePath(QStringLiteral("drum-kick.wav")))), 400);
    // At two crossings a cycle, over 8,000 a second means a tone above about 4 kHz, and the kick's
    // limit of 400 means one below about 200 Hz.
    for (const char *hat : {"drum-hihat-closed.wav", "drum-hihat-open.wav"})
        EXPECT_GT(zeroCrossingRate(decodeWithGstreamer(sounds.filePath(QLatin1String(hat)))), 8000) << hat;
    // The metronome's files are written beside them as before.
    EXPECT_TRUE(sounds.exists(QStringLiteral("金属声音.WAV")));
}

} // namespace
