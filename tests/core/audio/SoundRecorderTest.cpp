// The sound recorder's header template, and real recordings from a test tone that GStreamer's own
// WAVE parser reads back.
#include "SoundRecorder.h"
#include "GstPtr.h"
#include "LittleEndianField.h"
#include "PipelineParsing.h"
#include "SmallDisk.h"
#include "WaveTemplate.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Returns an empty array when the file cannot be opened, so a missing recording fails the size
// assertions that follow instead of being read as data.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// bytesPerSecond is rate × channels × bits / 8 and blockAlign is channels × bits / 8: for 44100 Hz
// stereo 16-bit that is 176400 and 4, and for 11025 Hz mono 8-bit it is 11025 and 1.
struct HeaderCase {
    int channels, bitsPerSample, samplesPerSecond;
    quint32 bytesPerSecond, blockAlign;
};

TEST(WaveTemplateTest, TheHeaderTemplateIsAValidWaveFileWithoutSamples) {
    const HeaderCase cases[] = {{2, 16, 44100, 176400, 4}, {1, 8, 11025, 11025, 1}};
    QTemporaryDir dir;
    for (const HeaderCase &c : cases) {
        // Both cases write the same path, so Createwav has to replace the previous case's
        // template.
        const QString path = dir.filePath(QStringLiteral("Temp.wav"));
        Createwav(c.channels, c.bitsPerSample, c.samplesPerSecond, path);
        const QByteArray header = readAll(path);
        // 44 bytes are the 12-byte RIFF header, the 24-byte fmt chunk and the 8-byte data chunk
        // header, with no samples after them.
        ASSERT_EQ(header.size(), 44);
        EXPECT_EQ(header.left(4), "RIFF");
        // The RIFF size counts everything after its own 8 bytes: 44 − 8 = 36.
        EXPECT_EQ(field(header, 4, 4), 36u);
        EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(field(header, 16, 4), 16u);
        EXPECT_EQ(field(header, 20, 2), 1u);
        EXPECT_EQ(field(header, 22, 2), static_cast<quint32>(c.channels));
        EXPECT_EQ(field(header, 24, 4), static_cast<quint32>(c.samplesPerSecond));
        EXPECT_EQ(field(header, 28, 4), c.bytesPerSecond);
        EXPECT_EQ(field(header, 32, 2), c.blockAlign);
        EXPECT_EQ(field(header, 34, 2), static_cast<quint32>(c.bitsPerSample));
        EXPECT_EQ(header.mid(36, 4), "data");
        EXPECT_EQ(field(header, 40, 4), 0u);
    }
    // Createwav throws when the target folder does not exist.
    EXPECT_THROW(Createwav(2, 16, 44100, dir.filePath(QStringLiteral("no folder/Temp.wav"))),
                 std::runtime_error);
}

// What GStreamer's WAVE parser makes of a file: the format of its samples and how many bytes of them.
struct ReadBack {
    QString format;
    int rate = 0;
    int channels = 0;
    qint64 dataBytes = 0;
    // True only when end of stream arrived before an error or the 10-second timeout.
    bool ended = false;
};

// Counts bytes with a probe on fakesink's sink pad, waits for EOS or ERROR, then takes rate,
// channels and sample format from the caps still set on that pad.
ReadBack readWithWavparse(const QString &path) {
    ParsedPipeline parsed = parsePipeline(QStringLiteral("filesrc name=in ! wavparse ! fakesink name=out"));
    EXPECT_TRUE(parsed.pipeline) << parsed.error.toStdString();
    // A pipeline that fails to parse gives a default ReadBack (not ended, zero bytes), so the
    // caller's checks fail as well.
    if (!parsed.pipeline)
        return {};
    GstElement *pipeline = parsed.pipeline.get();
    g_object_set(elementByName(pipeline, "in").get(), "location", QFile::encodeName(path).constData(),
                 nullptr);
    const GstPtr<GstPad> pad = staticPad(elementByName(pipeline, "out").get(), "sink");
    // Atomic because the probe runs on GStreamer's streaming thread while this thread waits on the
    // bus.
    std::atomic<qint64> bytes{0};
    // Every buffer that reaches the sink passes this probe, so the sum is the number of sample
    // bytes wavparse took out of the data chunk.
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            *static_cast<std::atomic<qint64> *>(data) += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_OK;
        },
        &bytes, nullptr);
    ReadBack result;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Blocks until EOS or an error is posted; after 10 seconds it returns null and ended stays
    // false.
    const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
        busOf(pipeline).get(), 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    result.ended = end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
    // The caps are read before the pipeline goes to NULL.
    if (const GstPtr<GstCaps> caps(gst_pad_get_current_caps(pad.get())); caps) {
        const GstStructure *format = gst_caps_get_structure(caps.get(), 0);
        result.format = QString::fromUtf8(gst_structure_get_string(format, "format"));
        gst_structure_get_int(format, "rate", &result.rate);
        gst_structure_get_int(format, "channels", &result.channels);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // The total is read only after the pipeline has been set to NULL, so no probe call can still
    // be adding to it.
    result.dataBytes = bytes;
    return result;
}

class SoundRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so TearDown can put back the value the other tests see.
        previousSource_ = qgetenv("TABVORA_AUDIO_SOURCE");
        // A live test tone stands in for the sound card, so bytes arrive at a real-time rate.
        qputenv("TABVORA_AUDIO_SOURCE", "audiotestsrc is-live=true");
    }
    void TearDown() override { qputenv("TABVORA_AUDIO_SOURCE", previousSource_); }

    // Waits, on real time, until the recorder has written at least that many sample bytes.
    static bool recordAtLeast(SoundRecorder &recorder, qint64 bytes) {
        // Each progress signal wakes the loop to check recordedBytes again; ten seconds with no
        // progress counts as failure.
        QSignalSpy progress(&recorder, &SoundRecorder::progress);
        while (recorder.recordedBytes() < bytes)
            if (!progress.wait(10000))
                return false;
        return true;
    }

    QTemporaryDir dir;
    QByteArray previousSource_;
};

struct RecordingCase {
    int channels, bitsPerSample, samplesPerSecond;
    const char *format;
};

TEST_F(SoundRecorderTest, ARecordingHasTheHeadersFormatAndItsRealSizes) {
    // These are the caps names for 16-bit signed little-endian and 8-bit unsigned samples.
    const RecordingCase cases[] = {{2, 16, 44100, "S16LE"}, {1, 8, 11025, "U8"}};
    for (const RecordingCase &c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = dir.filePath(QStringLiteral("Temp.wav"));
        // The header template must be at the path before start.
        Createwav(c.channels, c.bitsPerSample, c.samplesPerSecond, path);
        SoundRecorder recorder;
        recorder.start(path);
        EXPECT_TRUE(recorder.isRecording());
        // A few hundred milliseconds of samples.
        const qint64 bytesPerSecond = qint64(c.samplesPerSecond) * c.channels * c.bitsPerSample / 8;
        ASSERT_TRUE(recordAtLeast(recorder, bytesPerSecond * 3 / 10));
        recorder.stop();
        EXPECT_FALSE(recorder.isRecording());

        const QByteArray file = readAll(path);
        ASSERT_GT(file.size(), 44);
        // The data size in the header must hold the real size once stop has returned.
        const qint64 dataBytes = field(file, 40, 4);
        EXPECT_GE(dataBytes, bytesPerSecond * 3 / 10);
        // RIFF chunks are padded to an even length, so an odd data size such as 3307 is followed
        // by one pad byte and the file holds 3308 bytes after the header.
        EXPECT_EQ(dataBytes + dataBytes % 2, file.size() - 44);
        // The RIFF size is the whole file less its first 8 bytes.
        EXPECT_EQ(field(file, 4, 4), static_cast<quint32>(file.size() - 8));
        // Only whole frames are written: the size is a multiple of the block align, 4 or 1.
        EXPECT_EQ(dataBytes % (c.channels * c.bitsPerSample / 8), 0);

        const ReadBack read = readWithWavparse(path);
        EXPECT_TRUE(read.ended);
        EXPECT_EQ(read.format, QLatin1String(c.format));
        EXPECT_EQ(read.rate, c.samplesPerSecond);
        EXPECT_EQ(read.channels, c.channels);
        // GStreamer's parser must read exactly as many sample bytes as the header claims.
        EXPECT_EQ(read.dataBytes, dataBytes);
    }
}

TEST_F(SoundRecorderTest, StopNeedsARecordingAndCloseLeavesTheTemplateAlone) {
    SoundRecorder recorder;
    // Stopping with no recording running throws.
    EXPECT_THROW(recorder.stop(), std::runtime_error);

    const QString path = dir.filePath(QStringLiteral("Temp.wav"));
    Createwav(2, 16, 22050, path);
    recorder.start(path);
    // Waiting for 8192 bytes makes sure samples were already written when close is called.
    ASSERT_TRUE(recordAtLeast(recorder, 8192));
    recorder.close();
    EXPECT_FALSE(recorder.isRecording());
    // After close the file equals, byte for byte, a fresh template of the same format.
    EXPECT_EQ(readAll(path), waveTemplate(2, 16, 22050));
    // close ends the recording, so a later stop has nothing to finish.
    EXPECT_THROW(recorder.stop(), std::runtime_error);
}

TEST_F(SoundRecorderTest, WhatCannotRecordIsRefusedAtTheStart) {
    const QString path = dir.filePath(QStringLiteral("Temp.wav"));
    const QString notTemplate = dir.filePath(QStringLiteral("notes.txt"));
    QFile text(notTemplate);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // This file is the same size as a header, so only its content shows that it is not a template.
    text.write(QByteArray(44, 'x'));
    text.close();
    struct Case {
        const char *source;
        QString file;
    };
    const Case cases[] = {
        {"no_such_audio_source", path},                    // an input GStreamer does not know
        {"filesrc location=/nonexistent/input.raw", path}, // an input that cannot be opened
        {"audiotestsrc is-live=true", dir.filePath(QStringLiteral("missing.wav"))}, // no file
        {"audiotestsrc is-live=true", notTemplate},                                 // not a header template
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        qputenv("TABVORA_AUDIO_SOURCE", c.source);
        // The template is written again on each pass, so the check below sees whether a refused
        // start touched it.
        Createwav(2, 16, 44100, path);
        SoundRecorder recorder;
        EXPECT_THROW(recorder.start(c.file), std::runtime_error);
        EXPECT_FALSE(recorder.isRecording());
        // Even when start names another file, the template at path must be unchanged.
        EXPECT_EQ(readAll(path), waveTemplate(2, 16, 44100));
    }
}

TEST_F(SoundRecorderTest, AFullDiskBreaksTheRecordingOffAndWhatFittedStaysWhole) {
    // A 64 KiB disk fills in well under a second at 176400 bytes per second.
    const SmallDisk disk(dir.filePath(QStringLiteral("disk")), QStringLiteral("64k"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString path = QDir(disk.path()).filePath(QStringLiteral("Temp.wav"));
    Createwav(2, 16, 44100, path);
    SoundRecorder recorder;
    QSignalSpy failed(&recorder, &SoundRecorder::failed);
    recorder.start(path);
    // The failed signal's first argument is the error text.
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("No space left")));
    // try and catch rather than EXPECT_THROW, so that the exception's message can be checked.
    try {
        recorder.stop();
        FAIL() << "a recording onto a full disk was reported saved";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("No space left")))
            << error.what();
    }
    const QByteArray file = readAll(path);
    ASSERT_GT(file.size(), 44);
    // After the disk fills, the header still matches the samples that fitted: data size = file
    // size − 44.
    EXPECT_EQ(field(file, 40, 4), static_cast<quint32>(file.size() - 44));
    EXPECT_EQ(readWithWavparse(path).dataBytes, file.size() - 44);
}

} // namespace
