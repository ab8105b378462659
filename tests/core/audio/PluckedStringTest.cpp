/*
 * Checks PluckedString's synthesis in two ways. A note from pluckNote must sound at its MIDI
 * note's pitch within 2 cents, measured by normalised autocorrelation. It must also fade and stay
 * within ±1. A strum from strumWave must come out as a WAVE file that wavparse decodes as mono
 * S16LE at 44.1 kHz, with the expected number of frames and a peak near full scale but below it.
 * readWithWavparse pulls every sample through an app sink to find these values.
 */
#include "PluckedString.h"
#include "PipelineParsing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// The pitch of a steady stretch of the sound: the first strong peak of its normalised
// autocorrelation between 50 Hz and 1 kHz, refined between neighbouring lags by a parabola.
double measuredPitch(const std::vector<float> &samples, int sampleRate) {
    // Skips the first tenth of a second, which holds the pluck, and correlates 8,192 samples. The
    // input needs start + window + maxLag + 1 samples, which a one-second note gives at both rates
    // tested.
    const std::size_t start = sampleRate / 10, window = 8192;
    // Lags for 1 kHz down to 50 Hz: at 44,100 samples a second, that is 44 to 882 samples.
    const int minLag = sampleRate / 1000, maxLag = sampleRate / 50;
    // Holds one lag beyond maxLag, so a peak at maxLag still has a right neighbour for the
    // parabola.
    std::vector<double> r(maxLag + 2, 0.0);
    for (int lag = minLag; lag <= maxLag + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            const double x = samples[i], y = samples[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Normalised so that 1 means the shifted window matches exactly, whatever the level.
        r[lag] = xy / std::sqrt(xx * yy);
    }
    // The first lag that reaches 90% of the best wins, not the best lag itself. This keeps a peak
    // at twice the period from winning and halving the pitch.
    const double best = *std::max_element(r.begin() + minLag, r.end());
    for (int lag = minLag + 1; lag <= maxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double bend = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            // Vertex of the parabola through three points. Example: r = 0.8, 1.0, 0.9 gives a bend
            // of -0.3 and an offset of 0.5·(-0.1)/(-0.3) ≈ 0.167 lag.
            const double offset = bend == 0 ? 0 : 0.5 * (r[lag - 1] - r[lag + 1]) / bend;
            return sampleRate / (lag + offset);
        }
    // 0 when no peak qualifies; the cents check then gets an infinite value and fails.
    return 0;
}

double rms(const std::vector<float> &samples, std::size_t from, std::size_t count) {
    const double sum = std::accumulate(samples.begin() + from, samples.begin() + from + count, 0.0,
                                       [](double total, float s) { return total + double(s) * s; });
    return std::sqrt(sum / count);
}

TEST(PluckedStringTest, NotesSoundAtTheirPitchAndDieAway) {
    struct Case {
        int midiNote;
        double frequency;
    };
    // E2 and A2, the two lowest strings, and E4, the highest open string.
    for (const Case c : {Case{40, 82.4069}, Case{45, 110.0}, Case{64, 329.628}}) {
        for (const int rate : {44100, 22050}) {
            const PluckedString string(rate);
            // One second of the note, so its length must equal the rate in samples.
            const std::vector<float> note = string.pluckNote(c.midiNote, 1.0);
            ASSERT_EQ(note.size(), std::size_t(rate));
            // 1200·log2 of the ratio gives cents; 2 cents is about 0.12% in frequency at any
            // pitch.
            const double cents = 1200 * std::log2(measuredPitch(note, rate) / c.frequency);
            EXPECT_LT(std::abs(cents), 2.0) << c.midiNote << " at " << rate << " Hz: " << cents << " cents";
            // Dying away: the tenth of a second starting at 0.8 s must have under half the RMS of
            // the first tenth.
            EXPECT_LT(rms(note, rate * 8 / 10, rate / 10), rms(note, 0, rate / 10) / 2) << c.midiNote;
            EXPECT_LE(*std::ranges::max_element(note, {}, [](float s) { return std::abs(s); }), 1.0f);
        }
    }
}

// error stays empty unless the pipeline cannot be parsed or the bus holds an error after reading.
struct WaveReading {
    QString error;
    int rate = 0, channels = 0;
    QString format;
    qint64 frames = 0;
    int peak = 0;
};

// The file as GStreamer's WAVE demuxer reads it, every sample pulled out of an app sink.
WaveReading readWithWavparse(const QString &path) {
    ensureGstInitialised();
    WaveReading reading;
    ParsedPipeline parsed =
        parsePipeline(QStringLiteral("filesrc name=file ! wavparse ! appsink name=sink sync=false"));
    if (!parsed.pipeline) {
        reading.error = parsed.error;
        return reading;
    }
    GstElement *pipeline = parsed.pipeline.get();
    // QFile::encodeName gives the path in the file system's encoding for filesrc.
    g_object_set(elementByName(pipeline, "file").get(), "location", QFile::encodeName(path).constData(),
                 nullptr);
    const GstPtr<GstElement> sink = elementByName(pipeline, "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (const GstPtr<GstSample> sample{gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))}) {
        const GstStructure *caps = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
        gst_structure_get_int(caps, "rate", &reading.rate);
        gst_structure_get_int(caps, "channels", &reading.channels);
        reading.format = QString::fromUtf8(gst_structure_get_string(caps, "format"));
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            for (gsize i = 0; i + 1 < map.size; i += 2) {
                // Builds each little-endian 16-bit sample from two bytes; an odd trailing byte is
                // skipped.
                const int value = qint16(map.data[i] | (map.data[i + 1] << 8));
                reading.peak = std::max(reading.peak, std::abs(value));
            }
            // Counts samples, which equal frames only while the file is mono.
            reading.frames += qint64(map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
    }
    // An error message waiting on the bus after the loop overrides a read that otherwise looked
    // clean.
    if (const GstPtr<GstMessage> failure{gst_bus_pop_filtered(busOf(pipeline).get(), GST_MESSAGE_ERROR)})
        reading.error = QString::fromUtf8(errorOf(failure.get())->message);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return reading;
}

TEST(PluckedStringTest, AStrumIsAWaveFileThatGStreamerReads) {
    // Open C major, x32010: C3 E3 G3 C4 E4, a string every 30 ms, ringing 2.5 s after the last.
    const QByteArray wave = PluckedString(44100).strumWave({48, 52, 55, 60, 64}, 0.03, 2.5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strum.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wave);
    file.close();

    const WaveReading reading = readWithWavparse(path);
    ASSERT_TRUE(reading.error.isEmpty()) << reading.error.toStdString();
    EXPECT_EQ(reading.rate, 44100);
    EXPECT_EQ(reading.channels, 1);
    EXPECT_EQ(reading.format, QStringLiteral("S16LE"));
    // 2.62 s at 44,100 samples a second is 115,542 frames.
    EXPECT_EQ(reading.frames, std::lround((4 * 0.03 + 2.5) * 44100));
    // Brought up to just under full scale, never clipped.
    EXPECT_GT(reading.peak, 32767 * 8 / 10);
    // Below 32,767 means the loudest sample stayed under the clipping limit.
    EXPECT_LT(reading.peak, 32767);
}

} // namespace
