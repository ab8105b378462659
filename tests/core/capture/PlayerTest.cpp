/*
 * Tests the engine's clip player on files made with GStreamer pipelines: opening, frame counts and
 * lengths, seeking, speeds, direction, refusals, sound volume, and a PlayerSession let go while it
 * streams. Clips are made once per name in the fixture's folder by media(); the player is driven
 * through openRunning or openPaused and waitForEnd, which takes ends from a spy kept for the whole
 * test. The sound output is set through VIRECO_AUDIO_SINK: a synchronised fakesink by default, or
 * a filesink whose samples playHeard reads back. Errors the engine logs gather in the fixture's
 * errors list, which most tests expect to stay empty.
 */
#include "AviStreams.h"
#include "AviSummary.h"
#include "BackgroundStop.h"
#include "MonotonicClock.h"
#include "PipelineParsing.h"
#include "PlayerSession.h"
#include "RecordingFixture.h"
#include "TCaptureEngine.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>

namespace {

// Runs a gst-launch description that ends in a file until the file is whole.
bool makeMedia(const QString &description) {
    ParsedPipeline parsed = parsePipeline(description);
    // A null pipeline means the description could not be parsed.
    if (!parsed.pipeline)
        return false;
    GstElement *pipeline = parsed.pipeline.get();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const GstPtr<GstBus> bus = busOf(pipeline);
    // Waits up to 60 s for end-of-stream or an error; the file is whole only on end-of-stream, and
    // a timeout gives a null message and false.
    const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
        bus.get(), 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // Stopping closes the file before it is used.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
}

bool elementsExist(std::initializer_list<const char *> names) {
    ensureGstInitialised();
    // An empty list, as the cases needing no extra encoders give, answers true.
    return std::all_of(names.begin(), names.end(), [](const char *name) {
        const GstPtr<GstElementFactory> factory(gst_element_factory_find(name));
        return factory != nullptr;
    });
}

// Two seconds of test pictures at 25 frames a second, with a tone, as MJPEG in AVI.
const QString mjpegAvi = QStringLiteral(
    "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! queue "
    "! avimux name=mux ! filesink location=%1 "
    "audiotestsrc num-buffers=20 samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=2 ! queue ! mux.");

// S16 samples written by the sound output of the tests that listen to it.
std::vector<qint16> samplesIn(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // An odd last byte is dropped; samples are copied in machine order, which matches the S16LE
    // the sink writes on little-endian machines.
    std::vector<qint16> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

class PlayerTest : public RecordingFixture {
protected:
    // Each test starts with a sound output that keeps time but plays nothing; the destructor
    // removes the variable again.
    PlayerTest() { qputenv("VIRECO_AUDIO_SINK", "fakesink sync=true"); }
    ~PlayerTest() override { qunsetenv("VIRECO_AUDIO_SINK"); }

    QString media(const QString &name, const QString &description) {
        const QString path = dir.filePath(name);
        // A clip already in the folder is reused, so repeated calls in one test make it only once;
        // %1 in the description becomes the path.
        if (!QFile::exists(path)) {
            EXPECT_TRUE(makeMedia(description.arg(path))) << name.toStdString();
        }
        return path;
    }
    QString mjpeg() { return media(QStringLiteral("clip.avi"), mjpegAvi); }

    // Opens the file and waits until it runs. A short clip may end in the same turn of the event
    // loop as it starts: its end is noted from the open on.
    bool openRunning(const QString &file) {
        // Ends left from an earlier clip are dropped, so waitForEnd takes only this clip's.
        ends.clear();
        engine->AutoStartPlayer = true;
        QSignalSpy started(engine.get(), &TCaptureEngine::OnPlayerStarted);
        engine->PlayerFileName = file;
        // With AutoStartPlayer set, OpenPlayer starts the clip itself, and success is the
        // OnPlayerStarted that follows within 10 s.
        return engine->OpenPlayer() && started.wait(10'000);
    }
    // Opens the file paused at its first frame.
    bool openPaused(const QString &file) {
        ends.clear();
        engine->AutoStartPlayer = false;
        // A paused clip sends no start signal; its first shown frame marks it as ready.
        QSignalSpy shown(engine.get(), &TCaptureEngine::frameReady);
        engine->PlayerFileName = file;
        return engine->OpenPlayer() && shown.wait(10'000);
    }
    // Takes the next end of the clip, waiting for it when it has not come yet.
    bool waitForEnd() {
        // An end already caught is taken at once; otherwise it waits up to 20 s.
        if (ends.isEmpty() && !ends.wait(20'000))
            return false;
        ends.removeFirst();
        return true;
    }
    QString errorLines() const { return errors.join(QLatin1Char('\n')); }

    // Made with the fixture, before any clip opens, so an end that comes with the start is still
    // caught.
    QSignalSpy ends{engine.get(), &TCaptureEngine::OnPlayerEndOfStream};

    // Plays the file to its end with a sound output that writes the samples reaching it (mono,
    // 16 bits, 44.1 kHz) into a file, in real time when paced; answers the samples.
    std::vector<qint16> playHeard(const QString &file, bool paced,
                                  const std::function<void()> &whileRunning) {
        const QString heard = dir.filePath(QStringLiteral("heard.raw"));
        QFile::remove(heard);
        // The sink converts to mono 16-bit 44.1 kHz and writes heard.raw; sync=true paces it on
        // the clock, sync=false writes as fast as data comes.
        qputenv(
            "VIRECO_AUDIO_SINK",
            QStringLiteral("audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 "
                           "! filesink sync=%1 location=%2")
                .arg(paced ? QStringLiteral("true") : QStringLiteral("false"), heard)
                .toUtf8());
        EXPECT_TRUE(openRunning(file)) << errorLines().toStdString();
        // Runs while the clip plays, for instance to change the volume midway.
        whileRunning();
        EXPECT_TRUE(waitForEnd());
        engine->ClosePlayer();
        // The closed clip's pipeline lets its file go in the background.
        waitForBackgroundStops();
        return samplesIn(heard);
    }
};

// Each kind of clip is opened, checked against its streams and run to its end. A clip without
// pictures counts in 25ths: 10 × 4410 samples at 44,100 Hz is 1 s, so 25 frames.
TEST_F(PlayerTest, EachKindOfClipStartsWithWhatItsStreamsSayAndEnds) {
    const struct {
        const char *name;
        QString description;
        std::initializer_list<const char *> needs;
        qint64 frames;
        double rate;
        QSize size;
        double seconds;
        // How far the length may be off: 1 ms for clips whose headers or index give it.
        double slack = 0.001;
    } cases[] = {
        {"mjpeg.avi", mjpegAvi, {}, 50, 25, {320, 240}, 2.0},
        {"raw.avi",
         QStringLiteral("videotestsrc num-buffers=15 ! video/x-raw,format=I420,width=160,height=120,"
                        "framerate=15/1 ! avimux ! filesink location=%1"),
         {},
         15,
         15,
         {160, 120},
         1.0},
        // A clip without pictures is counted in 25ths of a second.
        {"tone.wav",
         QStringLiteral("audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100 "
                        "! wavenc ! filesink location=%1"),
         {},
         25,
         25,
         {0, 0},
         1.0},
        {"clip.wmv",
         QStringLiteral("videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=320,height=240,"
                        "framerate=25/1 ! avenc_wmv2 ! asfmux ! filesink location=%1"),
         {"avenc_wmv2", "asfmux"},
         25,
         25,
         {320, 240},
         1.0},
        // An MPEG program stream: MPEG-2 pictures with MPEG audio.
        {"clip.mpg",
         QStringLiteral("mpegpsmux name=mux ! filesink location=%1 "
                        "videotestsrc num-buffers=50 ! video/x-raw,format=I420,width=352,height=288,"
                        "framerate=25/1 ! mpeg2enc ! mpegvideoparse ! queue ! mux. "
                        "audiotestsrc num-buffers=20 samplesperbuffer=4410 ! audio/x-raw,rate=44100 "
                        "! lamemp3enc ! mpegaudioparse ! queue ! mux."),
         {"mpeg2enc", "mpegpsmux", "lamemp3enc"},
         50,
         25,
         {352, 288},
         2.0,
         // A program stream carries no length: the demuxer estimates it from its time stamps.
         0.7},
        {"tone.mp3",
         QStringLiteral("audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100 "
                        "! lamemp3enc ! xingmux ! filesink location=%1"),
         {"lamemp3enc", "xingmux"},
         25,
         25,
         {0, 0},
         1.0,
         // An MP3 starts with the encoder's delay: a frame or two more.
         0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!elementsExist(c.needs)) {
            // Printed in the form of gtest's skip line; the loop goes on with the next kind.
            std::cout << "[ SKIPPED  ] " << c.name << ": no encoder for it\n";
            continue;
        }
        const QString file = media(QString::fromLatin1(c.name), c.description);
        ASSERT_TRUE(openRunning(file)) << errorLines().toStdString();
        // Frames may be off by slack × rate: 0.001 × 25 is 0.025, so AVI counts must be exact,
        // while the program stream's 0.7 × 25 allows 17 frames.
        EXPECT_NEAR(engine->PlayerFrameCount(), c.frames, c.slack * c.rate);
        // PlayerDuration is in 100 ns units: 2 s is 20,000,000, hence the division by 1e7.
        EXPECT_NEAR(engine->PlayerDuration() / 1e7, c.seconds, c.slack);
        EXPECT_DOUBLE_EQ(engine->PlayerFrameRate(), c.rate);
        EXPECT_EQ(engine->playerVideoSize(), c.size);
        EXPECT_TRUE(engine->IsPlayerRunning());
        ASSERT_TRUE(waitForEnd());
        EXPECT_FALSE(engine->IsPlayerRunning());
        // At the end the position reaches the count, within one frame.
        EXPECT_NEAR(engine->PlayerFramePosition(), engine->PlayerFrameCount(), 1);
    }
    EXPECT_TRUE(errors.isEmpty()) << errorLines().toStdString();
    EXPECT_TRUE(engine->ClosePlayer());
    // Closing resets the rate to 0.
    EXPECT_EQ(engine->PlayerFrameRate(), 0);
}

// The recorder's own MJPEG recording, with sound, played back: the counts of its header, and
// backwards from its end to its first frame.
TEST_F(PlayerTest, ARecordingPlaysForwardsAndBackwards) {
    // MJPEG with sound, so the clip has both streams to check against its AVI header.
    engine->CompressionMode = cm_CompressOnTheFly;
    engine->CompressionType = ct_Video;
    engine->AudioCapture = true;
    // The MJPEG compressor is picked by its line in the list VideoCompressors answers.
    engine->setVideoCompressor(linesOf(engine->VideoCompressors()).indexOf(QStringLiteral("MJPEG")));
    ASSERT_TRUE(record(20)) << errorLines().toStdString();
    const AviSummary header = readAviSummary(completedFile);
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(completedFile);
    ASSERT_TRUE(header.valid && streams);
    ASSERT_TRUE(engine->IsPreviewStarted());

    ASSERT_TRUE(openRunning(engine->LastCaptureFile())) << errorLines().toStdString();
    EXPECT_FALSE(engine->IsPreviewStarted()) << "the clip takes the preview's place";
    EXPECT_EQ(engine->PlayerFrameCount(), header.totalFrames);
    // The rate comes from the header: 1,000,000 divided by the microseconds per frame, so 40,000
    // gives 25.
    EXPECT_NEAR(engine->PlayerFrameRate(), 1e6 / header.microsecondsPerFrame, 0.01);
    // The length is that of the longer stream, pictures or sound.
    EXPECT_NEAR(engine->PlayerDuration() / 1e7, std::max(streams->videoSeconds, streams->audioSeconds),
                0.001);
    EXPECT_EQ(engine->playerVideoSize(), engine->currentVideoSize());
    ASSERT_TRUE(waitForEnd());

    QSignalSpy shown(engine.get(), &TCaptureEngine::frameReady);
    QList<qint64> positions;
    QObject::connect(engine.get(), &TCaptureEngine::frameReady, engine.get(),
                     [&] { positions << engine->PlayerFramePosition(); });
    ASSERT_TRUE(engine->RunPlayerBackwards()) << errorLines().toStdString();
    ASSERT_TRUE(waitForEnd());
    ASSERT_GE(positions.size(), 3);
    // Reversed and sorted means the positions never grow; the first is the last frame and the last
    // is 1, since positions count from 1.
    EXPECT_TRUE(std::is_sorted(positions.rbegin(), positions.rend()));
    EXPECT_EQ(positions.first(), header.totalFrames);
    EXPECT_EQ(positions.last(), 1);

    EXPECT_TRUE(engine->ClosePlayer());
    EXPECT_TRUE(engine->IsPreviewStarted()) << "the preview comes back with the clip closed";
    EXPECT_TRUE(errors.isEmpty()) << errorLines().toStdString();
}

TEST_F(PlayerTest, SeekingShowsTheFrameAskedFor) {
    ASSERT_TRUE(openPaused(mjpeg()));
    // A paused clip opens at position 1.
    EXPECT_EQ(engine->PlayerFramePosition(), 1);
    EXPECT_FALSE(engine->IsPlayerRunning());
    QSignalSpy shown(engine.get(), &TCaptureEngine::frameReady);
    // Positions in any order, both ends included: 1 and 50 of the 50-frame clip.
    for (const qint64 frame : {17, 50, 1, 33, 2}) {
        SCOPED_TRACE(frame);
        // Cleared so that last() is this seek's frame.
        shown.clear();
        engine->setPlayerFramePosition(frame);
        ASSERT_TRUE(shown.wait(5000));
        EXPECT_EQ(engine->PlayerFramePosition(), frame);
        EXPECT_EQ(shown.last().first().value<QImage>().size(), QSize(320, 240));
    }
    // Past either end: the end.
    engine->setPlayerFramePosition(500);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(engine->PlayerFramePosition(), 50);
}

TEST_F(PlayerTest, APositionSetWhileTheProgressIsReportedDoesNotSeek) {
    ASSERT_TRUE(openRunning(mjpeg()));
    QList<qint64> reported;
    bool flagged = false;
    QObject::connect(engine.get(), &TCaptureEngine::OnFrameProgress, engine.get(),
                     [&](const TCaptureEngine::FrameInfo &info) {
                         reported << info.frameNumber;
                         flagged = engine->InFrameProgressEvent();
                         engine->setPlayerFramePosition(45);
                     });
    // Called directly, so one report comes at once on this stack; inside it InFrameProgressEvent
    // is set and the position set there is ignored, leaving the clip before frame 45.
    engine->playerProgressTimer();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(flagged);
    EXPECT_FALSE(engine->InFrameProgressEvent());
    EXPECT_LT(engine->PlayerFramePosition(), 45);
    EXPECT_EQ(reported.first(), engine->PlayerFramePosition());
    // Outside a report the same call seeks.
    engine->setPlayerFramePosition(45);
    EXPECT_EQ(engine->PlayerFramePosition(), 45);
}

TEST_F(PlayerTest, FastForwardAndRewindStepBySetFrames) {
    ASSERT_TRUE(openRunning(mjpeg()));
    // Each fast-seek tick moves 7 frames; calling the timer directly measures one tick exactly.
    engine->setPlayerFastSeekSpeedRatio(7);
    ASSERT_TRUE(engine->FastForwardPlayer());
    EXPECT_TRUE(engine->IsPlayerRunning());
    qint64 before = engine->PlayerFramePosition();
    engine->playerFastSeekTimer();
    EXPECT_EQ(engine->PlayerFramePosition(), before + 7);
    ASSERT_TRUE(waitForEnd()) << "fast forward stops at the last frame";
    EXPECT_EQ(engine->PlayerFramePosition(), 50);
    EXPECT_FALSE(engine->IsPlayerRunning());

    // Back at 30 and running again, so rewinding has room before frame 1.
    engine->setPlayerFramePosition(30);
    ASSERT_TRUE(engine->RunPlayer());
    ASSERT_TRUE(engine->RewindPlayer());
    before = engine->PlayerFramePosition();
    engine->playerFastSeekTimer();
    EXPECT_EQ(engine->PlayerFramePosition(), before - 7);
    QSignalSpy shown(engine.get(), &TCaptureEngine::frameReady);
    // Runs until the player stops itself at frame 1; each shown frame wakes the loop.
    while (engine->IsPlayerRunning())
        ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(engine->PlayerFramePosition(), 1) << "rewinding stops at the first frame";
}

TEST_F(PlayerTest, RefusalsInTheWrongState) {
    const QString wave = media(
        QStringLiteral("tone.wav"),
        QStringLiteral("audiotestsrc num-buffers=20 samplesperbuffer=4410 ! wavenc ! filesink location=%1"));
    const struct {
        const char *state;
        std::function<void()> prepare;
        // A member pointer lets each case name the call that must be refused.
        bool (TCaptureEngine::*call)();
        QString text;
    } cases[] = {
        {"no clip", [] {}, &TCaptureEngine::RunPlayer, QStringLiteral("no clip opened")},
        {"no clip", [] {}, &TCaptureEngine::RunPlayerBackwards, QStringLiteral("no clip opened")},
        {"no clip", [] {}, &TCaptureEngine::PausePlayer, QStringLiteral("not playing")},
        {"no clip", [] {}, &TCaptureEngine::StopPlayer, QStringLiteral("not playing")},
        {"no clip", [] {}, &TCaptureEngine::FastForwardPlayer, QStringLiteral("not playing")},
        {"no clip", [] {}, &TCaptureEngine::RewindPlayer, QStringLiteral("not playing")},
        {"no clip", [] {}, &TCaptureEngine::ClosePlayer, QStringLiteral("already closed")},
        {"paused", [this] { ASSERT_TRUE(openPaused(mjpeg())); }, &TCaptureEngine::PausePlayer,
         QStringLiteral("not playing")},
        {"paused", [this] { ASSERT_TRUE(openPaused(mjpeg())); }, &TCaptureEngine::FastForwardPlayer,
         QStringLiteral("not playing")},
        {"stopped",
         [this] {
             // An ASSERT inside prepare only returns from the lambda; the case's checks still run
             // after a failed setup.
             ASSERT_TRUE(openRunning(mjpeg()));
             ASSERT_TRUE(engine->StopPlayer());
         },
         &TCaptureEngine::StopPlayer, QStringLiteral("not playing")},
        {"stopped",
         [this] {
             ASSERT_TRUE(openRunning(mjpeg()));
             ASSERT_TRUE(engine->StopPlayer());
         },
         &TCaptureEngine::RewindPlayer, QStringLiteral("not playing")},
        {"closed",
         [this] {
             ASSERT_TRUE(openPaused(mjpeg()));
             ASSERT_TRUE(engine->ClosePlayer());
         },
         &TCaptureEngine::ClosePlayer, QStringLiteral("already closed")},
        {"sound that only goes forwards", [this, wave] { ASSERT_TRUE(openRunning(wave)); },
         &TCaptureEngine::RunPlayerBackwards, QStringLiteral("this clip cannot be played backwards")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state + (" " + c.text.toStdString()));
        // Each case begins with no clip open, whatever the case before left.
        if (engine->IsPlayerOpened())
            engine->ClosePlayer();
        c.prepare();
        errors.clear();
        EXPECT_FALSE((engine.get()->*c.call)());
        // Exactly one error: "Error " followed by the case's text.
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error ") + c.text});
    }
    // The last case's wave clip is still open and playing after its backward run was refused.
    EXPECT_TRUE(engine->IsPlayerRunning()) << "a refused direction leaves the clip playing";
}

TEST_F(PlayerTest, StoppingShowsTheFirstFrame) {
    ASSERT_TRUE(openRunning(mjpeg()));
    // Set while running; stopping then goes back to frame 1 and shows it.
    engine->setPlayerFramePosition(40);
    QSignalSpy shown(engine.get(), &TCaptureEngine::frameReady);
    ASSERT_TRUE(engine->StopPlayer());
    EXPECT_FALSE(engine->IsPlayerRunning());
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(engine->PlayerFramePosition(), 1);
}

TEST_F(PlayerTest, SpeedAndStepAreKeptInTheirRanges) {
    const struct {
        double asked, speed, step;
    } cases[] = {{0.1, 0.5, 1}, {0.5, 0.5, 1}, {0.9, 0.9, 4}, {2.0, 2.0, 100}, {3.5, 2.0, 100}};
    for (const auto &c : cases) {
        engine->setPlayerSpeedRatio(c.asked);
        EXPECT_DOUBLE_EQ(engine->PlayerSpeedRatio, c.speed) << c.asked;
        // Fast-seek ratios of 0, 4 and 1000 are set in turn; the last, 1000, is held at 100, and 0
        // below becomes 1.
        engine->setPlayerFastSeekSpeedRatio(c.asked < 1 ? 0 : c.asked < 3 ? 4 : 1000);
    }
    EXPECT_DOUBLE_EQ(engine->PlayerFastSeekSpeedRatio, 100);
    engine->setPlayerFastSeekSpeedRatio(0);
    EXPECT_DOUBLE_EQ(engine->PlayerFastSeekSpeedRatio, 1);
    // A clip at twice the speed, changed while it plays, still ends whole.
    ASSERT_TRUE(openRunning(mjpeg()));
    // Two speed changes while playing must still reach frame 50 with no error.
    engine->setPlayerSpeedRatio(0.5);
    engine->setPlayerSpeedRatio(2.0);
    EXPECT_TRUE(engine->IsPlayerRunning());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(engine->PlayerFramePosition(), 50);
    EXPECT_TRUE(errors.isEmpty()) << errorLines().toStdString();
}

// Another speed plays the sound in another time, at the same pitch: a 440 Hz tone stays 440 Hz.
TEST_F(PlayerTest, SpeedKeepsThePitch) {
    const QString tone =
        media(QStringLiteral("a440.wav"),
              QStringLiteral("audiotestsrc num-buffers=10 samplesperbuffer=4410 freq=440 "
                             "! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=%1"));
    for (const double speed : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(speed);
        engine->setPlayerSpeedRatio(speed);
        // Unpaced, the samples are written as fast as they come, so their count, not wall time,
        // measures the heard length.
        const std::vector<qint16> samples = playHeard(tone, false, [] {});
        const double seconds = samples.size() / 44100.0;
        // At 0.5 the 1 s tone lasts 2 s, allowing 0.1 s.
        EXPECT_NEAR(seconds, 1.0 / speed, 0.05 / speed);
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        EXPECT_NEAR(crossings / 2.0 / seconds, 440, 20);
    }
}

// At another speed a clip with sound keeps picture and sound on one clock: with the sound output
// synchronised to it, the clip ends after its length over the speed, timed on that clock.
TEST_F(PlayerTest, AClipWithSoundEndsInItsLengthOverTheSpeed) {
    const QString clip = mjpeg(); // two seconds, pictures and a tone, as AVI stamps them
    for (const double speed : {2.0, 0.5}) {
        SCOPED_TRACE(speed);
        engine->setPlayerSpeedRatio(speed);
        QSignalSpy started(engine.get(), &TCaptureEngine::OnPlayerStarted);
        qint64 startedAt = 0;
        const QMetaObject::Connection timing = QObject::connect(
            engine.get(), &TCaptureEngine::OnPlayerStarted, [&] { startedAt = monotonicNow(); });
        ASSERT_TRUE(openRunning(clip)) << errorLines().toStdString();
        ASSERT_TRUE(waitForEnd());
        const double seconds = (monotonicNow() - startedAt) / 1e9;
        QObject::disconnect(timing);
        // 2 s at speed 2.0 is 1 s, at 0.5 it is 4 s, each within 0.1 s.
        EXPECT_NEAR(seconds, 2.0 / speed, 0.1);
        EXPECT_EQ(engine->PlayerFramePosition(), 50);
        engine->ClosePlayer();
        // The clip is closed and its pipeline's stop awaited before the next speed opens it again.
        waitForBackgroundStops();
    }
    EXPECT_TRUE(errors.isEmpty()) << errorLines().toStdString();
}

TEST_F(PlayerTest, AMissingFileIsReportedAsNotFound) {
    QSignalSpy notFound(engine.get(), &TCaptureEngine::OnPlayerFileNotFound);
    engine->PlayerFileName = dir.filePath(QStringLiteral("nowhere.avi"));
    EXPECT_FALSE(engine->OpenPlayer());
    // The signal carries the file name, and nothing is logged as an error.
    ASSERT_EQ(notFound.size(), 1);
    EXPECT_EQ(notFound.first().first().toString(), engine->PlayerFileName);
    EXPECT_FALSE(engine->IsPlayerOpened());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PlayerTest, AFileThatIsNotMediaCannotBePlayed) {
    QByteArray noise(64 * 1024, '\0');
    // A fixed seed gives the same noise every run; each byte is the top byte of one step.
    quint32 state = 12345;
    for (char &byte : noise)
        byte = char((state = state * 1103515245u + 12345u) >> 24);
    // mjpeg() makes or reuses the clip; its first 12 bytes start bad.avi.
    QFile aviHead(mjpeg());
    ASSERT_TRUE(aviHead.open(QIODevice::ReadOnly));
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"text.avi", QByteArray("this is not a video\n").repeated(100)},
        {"noise.mp3", noise},
        {"empty.wav", QByteArray()},
        // It starts as AVI does; nothing after that is.
        {"bad.avi", aviHead.read(12) + QByteArray("not a video\n").repeated(2000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        errors.clear();
        QSignalSpy logged(engine.get(), &TCaptureEngine::OnErrorLog);
        engine->PlayerFileName = path;
        // The result is not checked: the refusal may come later from the pipeline, as an error
        // log.
        engine->OpenPlayer();
        // Waits, up to 30 s, only when no error has been logged yet.
        if (logged.isEmpty()) {
            ASSERT_TRUE(logged.wait(30'000));
        }
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error cannot play ") + path});
        EXPECT_FALSE(engine->IsPlayerOpened());
        // The preview keeps running after the refusal.
        EXPECT_TRUE(engine->IsPreviewStarted());
    }
}

TEST_F(PlayerTest, ARecordingClosesTheClip) {
    ASSERT_TRUE(openRunning(mjpeg()));
    ASSERT_TRUE(record(5)) << errorLines().toStdString();
    // Recording closed the clip, and the preview came back.
    EXPECT_FALSE(engine->IsPlayerOpened());
    EXPECT_TRUE(engine->IsPreviewStarted());
    // Opening a clip during a recording would stop the recording's pipeline.
    ASSERT_TRUE(engine->StartCapture());
    errors.clear();
    engine->PlayerFileName = mjpeg();
    EXPECT_FALSE(engine->OpenPlayer());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Error already capturing")});
    EXPECT_TRUE(stopAndWait());
}

// The sound output writes what reaches it into a file, where the samples are looked at.
TEST_F(PlayerTest, OutputVolumeSilencesTheSound) {
    const QString toneFile =
        media(QStringLiteral("tone.wav"),
              QStringLiteral("audiotestsrc num-buffers=10 samplesperbuffer=4410 volume=0.5 "
                             "! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=%1"));
    auto play = [&](const std::function<void()> &whileRunning) {
        return playHeard(toneFile, true, whileRunning);
    };
    auto loudest = [](auto begin, auto end) {
        int loudest = 0;
        for (auto sample = begin; sample != end; ++sample)
            loudest = std::max(loudest, std::abs(int(*sample)));
        return loudest;
    };

    const std::vector<qint16> full = play([] {});
    // At least 20,000 samples, under half of the 44,100 in the 1 s tone, so the clip was heard.
    ASSERT_GT(full.size(), 40'000u / 2);
    EXPECT_GT(loudest(full.begin(), full.end()), 10'000);

    // Volume is in hundredths of a decibel: 0 is full, -10000 silences, -600 is -6 dB.
    engine->setAudioOutputVolume(-10000);
    const std::vector<qint16> silent = play([] {});
    ASSERT_GT(silent.size(), 40'000u / 2);
    EXPECT_EQ(loudest(silent.begin(), silent.end()), 0);

    // Changed while playing: the second half is silent.
    engine->setAudioOutputVolume(0);
    const std::vector<qint16> silenced = play([this] { engine->setAudioOutputVolume(-10000); });
    ASSERT_GT(silenced.size(), 40'000u / 2);
    // Only the second half is checked, since the change comes while the clip plays.
    EXPECT_EQ(loudest(silenced.begin() + silenced.size() / 2, silenced.end()), 0);

    // -6 dB halves the amplitude.
    engine->setAudioOutputVolume(-600);
    const std::vector<qint16> quieter = play([] {});
    // Within 400 of half the full tone's peak.
    EXPECT_NEAR(loudest(quieter.begin(), quieter.end()), loudest(full.begin(), full.end()) / 2, 400);

    errors.clear();
    // 1, above 0, and -10001, below -10000, are both refused with the same error, and the last
    // accepted -600 stays.
    engine->setAudioOutputVolume(1);
    engine->setAudioOutputVolume(-10001);
    EXPECT_EQ(errors, QStringList(2, QStringLiteral("Error Audio volume out of range")));
    EXPECT_EQ(engine->AudioOutputVolume, -600);
}

// A clip let go of while its pipeline streams frames, as it is opening, paused on its first frame
// and playing: the session closes its gate and disconnects the callbacks before it goes, so no
// frame reaches it afterwards, and the stopped pipeline goes with everything its callbacks held.
TEST_F(PlayerTest, ASessionLetGoOfWhileItStreamsHearsNothingMore) {
    // 750 frames at 25 a second is 30 s, so the pipeline is still streaming when the session goes.
    const QString clip =
        media(QStringLiteral("long.avi"),
              QStringLiteral("videotestsrc num-buffers=750 ! video/x-raw,width=160,height=120,framerate=25/1 "
                             "! jpegenc ! avimux ! filesink location=%1"));
    // 0 lets go while opening, before any frame; 1 while paused on its first frame; 5 while
    // playing, since setPlaying is called only above 1.
    for (const int framesFirst : {0, 1, 5}) {
        SCOPED_TRACE(framesFirst);
        auto session = std::make_unique<PlayerSession>(clip, 1.0, QStringLiteral("fakesink sync=true"));
        // The listener is the connection's context, so frames are counted only while it lives.
        const QObject listener;
        int frames = 0;
        QObject::connect(session.get(), &PlayerSession::frameArrived, &listener, [&] { ++frames; });
        ASSERT_TRUE(session->start());
        if (framesFirst > 1)
            session->setPlaying(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= framesFirst; }, 10'000));
        std::atomic<bool> freed{false};
        // The weak reference sets freed when the pipeline object is finalised, which shows nothing
        // still holds it.
        g_object_weak_ref(
            G_OBJECT(session->pipeline()),
            [](gpointer flag, GObject *) { *static_cast<std::atomic<bool> *>(flag) = true; }, &freed);
        // Frames are being handed over, and one may be queued for the session, as it goes.
        session.reset();
        // The count as the session goes; no frame may be added after it.
        const int seen = frames;
        waitForBackgroundStops();
        EXPECT_TRUE(freed) << "the stopped pipeline is still alive";
        // Delivers any frame already queued; the count must not change.
        QCoreApplication::processEvents();
        EXPECT_EQ(frames, seen);
    }
}

} // namespace
