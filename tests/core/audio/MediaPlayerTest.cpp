/*
 * Drives MediaPlayer through real GStreamer playback of small songs that the suite writes once
 * into a temporary folder. These are WAVE and MP3 files of one and two seconds, a copy under a
 * non-ASCII name with a space, and a text file named as an MP3. Each test opens a player, plays it
 * and watches its mode, its position and the signals firstAudio, notify at the end and openFailed,
 * while QSignalSpy and QTest waits run the event loop. Timings are compared on GStreamer's system
 * clock through clockMilliseconds and runFor.
 */
#include "MediaPlayer.h"

#include "BackgroundStop.h"
#include "GstPtr.h"
#include "MonotonicClock.h"
#include "PipelineParsing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Mode = MediaPlayer::Mode;

// The songs, made by GStreamer itself: 44.1 kHz stereo, 882 samples a buffer, 50 buffers a second.
const struct {
    // File name within the suite's temporary folder.
    const char *name;
    // With 882 samples a buffer at 44,100 per second, 50 buffers make a one-second song and 100
    // make a two-second one; write() sends the output into a filesink.
    const char *description;
} songs[] = {
    {"one.wav", "audiotestsrc num-buffers=50 samplesperbuffer=882 ! audio/x-raw,format=S16LE,rate=44100,"
                "channels=2 ! wavenc"},
    {"two.wav", "audiotestsrc num-buffers=100 samplesperbuffer=882 ! audio/x-raw,format=S16LE,rate=44100,"
                "channels=2 ! wavenc"},
    {"one.mp3", "audiotestsrc num-buffers=50 samplesperbuffer=882 ! audio/x-raw,rate=44100,channels=2 ! "
                "lamemp3enc target=bitrate cbr=true bitrate=128"},
    {"two.mp3", "audiotestsrc num-buffers=100 samplesperbuffer=882 ! audio/x-raw,rate=44100,channels=2 ! "
                "lamemp3enc target=bitrate cbr=true bitrate=128"},
};

// With the null output (fakesink) the pipeline runs on GStreamer's system clock: rates and waits are
// measured on it.
qint64 clockMilliseconds() {
    // Obtained once and kept for the life of the process by the static GstPtr.
    static const GstPtr<GstClock> clock(gst_system_clock_obtain());
    return static_cast<qint64>(gst_clock_get_time(clock.get()) / GST_MSECOND);
}

// Runs the event loop until the pipeline clock has advanced by the time, sampling in between.
template <class Sample> void runFor(qint64 milliseconds, Sample &&sample) {
    // Measured on the GStreamer clock, not by counting waits. Each pass runs 5 ms of event loop
    // and then calls the sampler, so for any positive time the sampler runs at least once.
    const qint64 until = clockMilliseconds() + milliseconds;
    while (clockMilliseconds() < until) {
        QTest::qWait(5);
        sample();
    }
}

bool waitForSignals(const QSignalSpy &spy, qsizetype count = 1) {
    // Returns false if fewer than count signals arrive within 5 s. The spy counts every emission
    // since it was made, so a count of 2 waits for a second one.
    return QTest::qWaitFor([&] { return spy.size() >= count; }, 5000);
}

class MediaPlayerTest : public ::testing::Test {
protected:
    // Runs once for the whole suite: GStreamer must be initialised before write() parses a
    // pipeline, and the folder lives until TearDownTestSuite.
    static void SetUpTestSuite() {
        ensureGstInitialised();
        folder = std::make_unique<QTemporaryDir>();
        for (const auto &song : songs)
            write(QString::fromLatin1(song.description), path(song.name));
        // A name as the program's users give them.
        ASSERT_TRUE(QFile::copy(path("one.wav"), path("练习 一.wav")));
        // A file that exists and can be read but holds no sound: 28 bytes of text repeated 200
        // times.
        QFile text(path("text.mp3"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("These are words, not sound.\n").repeated(200));
    }
    static void TearDownTestSuite() { folder.reset(); }

    static QString path(const char *name) { return folder->filePath(QString::fromUtf8(name)); }

    static void write(const QString &description, const QString &file) {
        // The target path is quoted so that names with spaces parse as one location.
        const ParsedPipeline parsed =
            parsePipeline(description + QStringLiteral(" ! filesink location=\"%1\"").arg(file));
        ASSERT_NE(parsed.pipeline, nullptr) << parsed.error.toStdString();
        GstElement *pipeline = parsed.pipeline.get();
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        // Waits at most 10 s for end of stream or an error. A timeout returns null, which the
        // assertion below reports.
        const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
            busOf(pipeline).get(), 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        // The pipeline is brought down before the assertions, so a failed assertion does not leave
        // it running.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        ASSERT_NE(end, nullptr);
        ASSERT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS) << file.toStdString();
    }

    static std::unique_ptr<QTemporaryDir> folder;
};

std::unique_ptr<QTemporaryDir> MediaPlayerTest::folder;

TEST_F(MediaPlayerTest, SongsPlayToTheirEnd) {
    for (const char *name : {"one.wav", "one.mp3", "练习 一.wav"}) {
        SCOPED_TRACE(name);
        MediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::notify);
        QSignalSpy started(&player, &MediaPlayer::firstAudio);
        QSignalSpy failed(&player, &MediaPlayer::openFailed);
        player.setFileName(path(name));
        player.open();
        EXPECT_TRUE(player.isOpen());
        EXPECT_EQ(player.mode(), Mode::Open);
        EXPECT_EQ(player.position(), 0);
        // Taken before play, so the timestamp that firstAudio carries must not be earlier.
        const qint64 playedAt = monotonicNow();
        player.play();
        player.play(); // a second play while playing changes nothing
        EXPECT_EQ(player.mode(), Mode::Playing);
        ASSERT_TRUE(waitForSignals(ended));
        EXPECT_EQ(player.mode(), Mode::Stopped);
        EXPECT_TRUE(player.isOpen());
        // The one-second songs must report 1000 ms, give or take 60.
        EXPECT_NEAR(player.length(), 1000, 60);
        EXPECT_EQ(player.position(), player.length());
        ASSERT_EQ(started.size(), 1);
        EXPECT_GE(started.first().first().toLongLong(), playedAt);
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_EQ(ended.size(), 1);
    }
}

TEST_F(MediaPlayerTest, FilesThatCannotBeReadAreRefusedAtOnce) {
    // A missing file, a folder and an empty name. A working file is opened first, so the failed
    // open must also drop it.
    for (const QString &unreadable : {path("missing.mp3"), folder->path(), QString()}) {
        SCOPED_TRACE(unreadable.toStdString());
        MediaPlayer player;
        player.setFileName(path("one.wav"));
        player.open();
        player.setFileName(unreadable);
        // Refused at once by a throw, unlike the text file in the next test, which opens and fails
        // later through openFailed.
        EXPECT_THROW(player.open(), std::runtime_error);
        EXPECT_FALSE(player.isOpen());
        EXPECT_EQ(player.mode(), Mode::NotReady);
        player.play();
        EXPECT_EQ(player.mode(), Mode::NotReady);
    }
}

TEST_F(MediaPlayerTest, AFileThatIsNotSoundFailsToOpen) {
    // Fails with and without a play before the failure arrives; neither case may emit notify or
    // leave the player open.
    for (const bool playAtOnce : {false, true}) {
        SCOPED_TRACE(playAtOnce);
        MediaPlayer player;
        QSignalSpy failed(&player, &MediaPlayer::openFailed);
        QSignalSpy ended(&player, &MediaPlayer::notify);
        player.setFileName(path("text.mp3"));
        EXPECT_NO_THROW(player.open());
        if (playAtOnce)
            player.play();
        ASSERT_TRUE(waitForSignals(failed));
        // The first argument of openFailed is a message, which must not be empty.
        EXPECT_FALSE(failed.first().first().toString().isEmpty());
        EXPECT_FALSE(player.isOpen());
        EXPECT_EQ(player.mode(), Mode::NotReady);
        EXPECT_TRUE(ended.isEmpty());
    }
}

TEST_F(MediaPlayerTest, StoppingAndPausingKeepThePlaceAndTheFile) {
    // Each case holds a member function that halts playback, the mode it must leave, and the
    // member function that carries on.
    const struct {
        void (MediaPlayer::*hold)();
        Mode held;
        void (MediaPlayer::*goOn)();
    } cases[] = {
        {&MediaPlayer::stop, Mode::Stopped, &MediaPlayer::play},
        {&MediaPlayer::pause, Mode::Paused, &MediaPlayer::resume},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.held));
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::firstAudio);
        QSignalSpy ended(&player, &MediaPlayer::notify);
        player.setFileName(path("two.wav"));
        player.open();
        player.play();
        // 400 ms in, so the place kept is well inside the two-second song.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= 400; }, 5000));
        (player.*entry.hold)();
        EXPECT_EQ(player.mode(), entry.held);
        EXPECT_TRUE(player.isOpen());
        const qint64 heldAt = player.position();
        EXPECT_GE(heldAt, 400);
        // 300 ms of clock with the event loop running, during which the position may drift by at
        // most 20 ms.
        runFor(300, [] {});
        EXPECT_NEAR(player.position(), heldAt, 20);
        EXPECT_EQ(player.mode(), entry.held);

        // The clock time taken before carrying on bounds how far the position may move.
        const qint64 wentOnAt = clockMilliseconds();
        (player.*entry.goOn)();
        EXPECT_EQ(player.mode(), Mode::Playing);
        EXPECT_NEAR(player.position(), heldAt, 20);
        // A second firstAudio means that sound flows again after the hold.
        ASSERT_TRUE(waitForSignals(started, 2));
        // On from where it was, at most as far as the clock went meanwhile.
        EXPECT_GE(player.position(), heldAt - 20);
        // Example: held at 500 ms with 100 ms of clock since carrying on, the position must lie
        // between 480 and 620.
        EXPECT_LE(player.position(), heldAt + clockMilliseconds() - wentOnAt + 20);
        ASSERT_TRUE(waitForSignals(ended));
        EXPECT_EQ(player.position(), player.length());
    }
}

TEST_F(MediaPlayerTest, OpeningAgainStartsFromTheStart) {
    MediaPlayer player;
    QSignalSpy started(&player, &MediaPlayer::firstAudio);
    player.setFileName(path("one.mp3"));
    player.open();
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= 400; }, 5000));
    // Opening while playing goes back to Open at position 0.
    player.open();
    EXPECT_EQ(player.mode(), Mode::Open);
    EXPECT_EQ(player.position(), 0);
    const qint64 playedAt = clockMilliseconds();
    player.play();
    ASSERT_TRUE(waitForSignals(started, 2));
    // Started from 0, the position can be no further along than the clock time since play, plus 20
    // ms.
    EXPECT_LE(player.position(), clockMilliseconds() - playedAt + 20);
}

TEST_F(MediaPlayerTest, PlayingAgainAfterTheEndStartsFromTheStart) {
    MediaPlayer player;
    QSignalSpy ended(&player, &MediaPlayer::notify);
    player.setFileName(path("one.wav"));
    player.open();
    player.play();
    ASSERT_TRUE(waitForSignals(ended));
    // After the end, play begins again at 0 instead of staying at the end.
    player.play();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_EQ(player.position(), 0);
    ASSERT_TRUE(waitForSignals(ended, 2));
    EXPECT_EQ(player.position(), player.length());
}

TEST_F(MediaPlayerTest, MovingWhilePlayingPlaysOnFromThere) {
    MediaPlayer player;
    QSignalSpy started(&player, &MediaPlayer::firstAudio);
    QSignalSpy ended(&player, &MediaPlayer::notify);
    player.setFileName(path("two.mp3"));
    player.open();
    player.play();
    ASSERT_TRUE(waitForSignals(started));
    const qint64 movedAt = clockMilliseconds();
    // Moves to 1500 ms while playing. The mode stays Playing and the position reports the target
    // at once.
    player.setPosition(1500);
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_NEAR(player.position(), 1500, 20);
    ASSERT_TRUE(waitForSignals(ended));
    // The rest of the song (about 550 ms), not all of it (about 2000 ms).
    EXPECT_LT(clockMilliseconds() - movedAt, player.length() - 1500 + 800);
    EXPECT_EQ(player.position(), player.length());
}

TEST(MediaPlayerSpeedTest, SpeedsAreRoundedIntoTheirRange) {
    // The cases show steps of 5 between 50 and 150: 52 rounds down to 50 and 53 up to 55, while
    // 47, 0 and negatives become 50 and 200 becomes 150.
    const struct {
        int asked;
        int taken;
    } cases[] = {{100, 100}, {47, 50},   {52, 50}, {53, 55}, {72, 70},
                 {148, 150}, {200, 150}, {0, 50},  {-20, 50}};
    MediaPlayer player;
    for (const auto &entry : cases) {
        player.setSpeedPercent(entry.asked);
        EXPECT_EQ(player.speedPercent(), entry.taken) << entry.asked;
    }
}

TEST_F(MediaPlayerTest, TheSpeedMovesThePositionAgainstTheClock) {
    // The first case sets the speed before open, so it checks a speed that holds through opening;
    // the others change it while playing.
    const struct {
        int beforeOpening;
        int whilePlaying; // 0: unchanged
        double rate;
    } cases[] = {{50, 0, 0.5}, {100, 50, 0.5}, {100, 150, 1.5}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.whilePlaying ? entry.whilePlaying : entry.beforeOpening);
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::firstAudio);
        player.setSpeedPercent(entry.beforeOpening);
        player.setFileName(path("two.wav"));
        player.open();
        player.play();
        ASSERT_TRUE(waitForSignals(started));
        if (entry.whilePlaying)
            player.setSpeedPercent(entry.whilePlaying);
        // The first 100 ms let the new speed take hold before measuring.
        runFor(100, [] {});
        const qint64 clock0 = clockMilliseconds();
        const qint64 position0 = player.position();
        runFor(800, [] {});
        const qint64 clock1 = clockMilliseconds();
        const qint64 position1 = player.position();
        // Position gained over clock time passed. At 50%, about 400 ms of song in 800 ms of clock
        // gives a ratio of 0.5.
        EXPECT_NEAR(double(position1 - position0) / double(clock1 - clock0), entry.rate, 0.08);
        EXPECT_EQ(player.mode(), Mode::Playing);
    }
}

// Picture-less songs at another speed, played into an output synchronised to the clock: the song
// ends after its length over the speed, the sound paced by the output.
TEST_F(MediaPlayerTest, AtAnotherSpeedASongEndsInItsLengthOverTheSpeed) {
    const struct {
        const char *name;
        int percent;
    } cases[] = {{"one.wav", 150}, {"one.mp3", 50}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::firstAudio);
        qint64 endedAt = 0;
        // The end time is taken in the same units as firstAudio's timestamp, so the two can be
        // subtracted.
        QObject::connect(&player, &MediaPlayer::notify, [&] { endedAt = monotonicNow(); });
        player.setSpeedPercent(entry.percent);
        player.setFileName(path(entry.name));
        player.open();
        player.play();
        ASSERT_TRUE(waitForSignals(started));
        ASSERT_TRUE(QTest::qWaitFor([&] { return endedAt != 0; }, 10000));
        const double seconds = double(endedAt - started.first().first().toLongLong()) / 1e9;
        // A one-second song at 150% should end after about 0.67 s, and at 50% after 2 s, each
        // within 0.1 s.
        EXPECT_NEAR(seconds, 100.0 / entry.percent, 0.1);
    }
}

TEST_F(MediaPlayerTest, TheLoopReturnsToItsStartUntilItIsCleared) {
    // The loop runs from 200 ms to 600 ms, and positions may overshoot its end by up to margin.
    constexpr qint64 a = 200;
    constexpr qint64 b = 600;
    constexpr qint64 margin = 40;
    for (const char *name : {"two.wav", "two.mp3"}) {
        SCOPED_TRACE(name);
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::firstAudio);
        QSignalSpy ended(&player, &MediaPlayer::notify);
        player.setFileName(path(name));
        player.open();
        player.setLoop(a, b);
        EXPECT_TRUE(player.looping());
        player.play();
        ASSERT_TRUE(waitForSignals(started));
        std::vector<qint64> positions;
        // Samples the position about every 5 ms for 1.5 s of clock.
        runFor(1500, [&] { positions.push_back(player.position()); });

        EXPECT_LE(*std::max_element(positions.begin(), positions.end()), b + margin);
        int returns = 0;
        for (size_t i = 1; i < positions.size(); ++i)
            if (positions[i] < positions[i - 1] - 100) {
                ++returns;
                EXPECT_GE(positions[i], a - margin) << i;
                EXPECT_LE(positions[i], a + 150) << i;
            }
        // 600 ms to the loop's end, then 400 ms a round.
        EXPECT_GE(returns, 2);
        // While the loop holds, the song never reaches its end, so notify must not fire.
        EXPECT_TRUE(ended.isEmpty());

        // Clearing the loop lets playback run on to the end of the two-second song.
        player.clearLoop();
        EXPECT_FALSE(player.looping());
        ASSERT_TRUE(waitForSignals(ended));
        EXPECT_EQ(player.position(), player.length());
    }
}

TEST_F(MediaPlayerTest, OpeningClearsTheLoop) {
    MediaPlayer player;
    QSignalSpy ended(&player, &MediaPlayer::notify);
    player.setFileName(path("one.wav"));
    player.open();
    player.setLoop(200, 600);
    EXPECT_TRUE(player.looping());
    // Reopening the same file drops the loop, so the one-second song then plays to its end.
    player.open();
    EXPECT_FALSE(player.looping());
    player.play();
    ASSERT_TRUE(waitForSignals(ended));
    EXPECT_EQ(player.position(), player.length());
}

// Whether this process holds the file open, as the system lists its descriptors.
bool heldOpen(const QString &path) {
    // Canonical path, so it can be compared with the link targets in /proc/self/fd, which exists
    // on Linux.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QFileInfoList descriptors =
        QDir(QStringLiteral("/proc/self/fd"))
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Each entry in /proc/self/fd is a symbolic link to what that descriptor refers to.
    return std::any_of(descriptors.begin(), descriptors.end(),
                       [&file](const QFileInfo &descriptor) { return descriptor.symLinkTarget() == file; });
}

TEST_F(MediaPlayerTest, APlayerCanGoWhilePlaying) {
    const QString song = path("two.mp3");
    {
        MediaPlayer player;
        QSignalSpy started(&player, &MediaPlayer::firstAudio);
        player.setFileName(song);
        player.open();
        player.setLoop(200, 600);
        player.play();
        ASSERT_TRUE(waitForSignals(started));
        // The song must be held open while playing; otherwise the check after the player goes
        // would prove nothing.
        ASSERT_TRUE(heldOpen(song));
    }
    // Its pipeline goes down without it and lets go of the song; news GStreamer still had on its way
    // finds nobody to tell.
    waitForBackgroundStops();
    EXPECT_FALSE(heldOpen(song));
    // Delivers any queued events meant for the player that is gone.
    QCoreApplication::processEvents();
}

} // namespace
