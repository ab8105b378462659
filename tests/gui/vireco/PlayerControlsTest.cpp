// The player's and the sound's controls of the recorder's window: a recording played back with its
// log lines, the position bar, the refusals, the speed and step arrows, opening a clip, and the
// sound settings, driven as a user drives them.
#include "AviSummary.h"
#include "RecorderWindowFixture.h"
#include "TUpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture for player and sound tests: the audio sink variable is set for each test and removed
// afterwards, so it does not reach other suites.
class PlayerControlsTest : public RecorderWindowTest {
protected:
    PlayerControlsTest() { qputenv("VIRECO_AUDIO_SINK", "fakesink"); }
    ~PlayerControlsTest() override { qunsetenv("VIRECO_AUDIO_SINK"); }

    // Plays the last recording through "回放" and waits until it runs.
    void replay() {
        QSignalSpy started(window->VideoGrabber1, &TCaptureEngine::OnPlayerStarted);
        // The log is cleared first so logLines afterwards holds only the player's lines; the spy
        // is created before the click and the wait allows 10 seconds.
        window->Memo1->clear();
        QTest::mouseClick(window->SpeedButton7, Qt::LeftButton);
        ASSERT_TRUE(started.wait(10'000));
    }
};

TEST_F(PlayerControlsTest, ReplayBeforeAnyRecordingDoesNothing) {
    window->Memo1->clear();
    QTest::mouseClick(window->SpeedButton7, Qt::LeftButton);
    // With no recording yet, no file name is set, no player is opened and nothing is logged.
    EXPECT_TRUE(window->VideoGrabber1->PlayerFileName.isEmpty());
    EXPECT_FALSE(window->VideoGrabber1->IsPlayerOpened());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(PlayerControlsTest, TheLastRecordingPlaysWithItsFiveLinesToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(recordSomeFrames());
    const QString file = window->VideoGrabber1->LastCaptureFile();
    const AviSummary written = readAviSummary(file);
    ASSERT_TRUE(written.valid);
    // The end spy exists before playback starts, so an end that arrives early is not missed.
    QSignalSpy ended(window->VideoGrabber1, &TCaptureEngine::OnPlayerEndOfStream);
    ASSERT_NO_FATAL_FAILURE(replay());
    // The expected lines come from the AVI header: for example, 50 frames at 40000 µs each give
    // "Duration: 2.00" and "Frame rate: 25.00".
    const double seconds = written.totalFrames * written.microsecondsPerFrame / 1e6;
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Duration: ") + QString::number(seconds, 'f', 2));
    EXPECT_EQ(lines[1], QStringLiteral("Frame count: %1").arg(written.totalFrames));
    EXPECT_EQ(lines[2],
              QStringLiteral("Frame rate: ") + QString::number(1e6 / written.microsecondsPerFrame, 'f', 2));
    const QSize size = window->VideoGrabber1->currentVideoSize();
    EXPECT_EQ(lines[3], QStringLiteral("size:%1x%2").arg(size.width()).arg(size.height()));
    EXPECT_EQ(lines[4], QStringLiteral("playing ") + file);
    EXPECT_EQ(window->TrackBar1->minimum(), 1);
    EXPECT_EQ(window->TrackBar1->maximum(), written.totalFrames);

    ASSERT_TRUE(ended.wait(20'000));
    EXPECT_EQ(logLines().last(), QStringLiteral("end of stream."));
    // The bar keeps the clip's range after it ends.
    EXPECT_EQ(window->TrackBar1->maximum(), written.totalFrames);
}

TEST_F(PlayerControlsTest, TheBarSeeksWhenTheUserMovesItAndFollowsPlayback) {
    ASSERT_NO_FATAL_FAILURE(recordSomeFrames());
    ASSERT_NO_FATAL_FAILURE(replay());
    TCaptureEngine &engine = *window->VideoGrabber1;
    // The player is paused so only the keys move the position: End seeks to the bar's maximum,
    // Home to 1, and Right to 2.
    engine.PausePlayer();
    QSlider *bar = window->TrackBar1;
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(engine.PlayerFramePosition(), bar->maximum());
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(engine.PlayerFramePosition(), 1);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(engine.PlayerFramePosition(), 2);

    // Playback moves the bar to the frame it reports, and that move does not seek.
    qint64 reported = 0;
    // The bar is the connection's context object; the lambda records the frame number each
    // progress report carries.
    QObject::connect(&engine, &TCaptureEngine::OnFrameProgress, bar,
                     [&reported](const TCaptureEngine::FrameInfo &info) { reported = info.frameNumber; });
    engine.setPlayerFramePosition(4);
    engine.RunPlayer();
    // The progress timer's handler is called directly to force a report; the bar must move to the
    // reported frame, and the flag must be false once the report has been handled.
    engine.playerProgressTimer();
    ASSERT_GE(reported, 4);
    EXPECT_EQ(bar->value(), reported);
    EXPECT_FALSE(engine.InFrameProgressEvent());

    // Stopped, the clip is back at its first frame, and so is the bar.
    QTest::mouseClick(window->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(engine.PlayerFramePosition(), 1);
    EXPECT_EQ(bar->value(), 1);
}

TEST_F(PlayerControlsTest, RefusalsBecomeLogLines) {
    TCaptureEngine &engine = *window->VideoGrabber1;
    const struct {
        QAbstractButton *button;
        const char *line;
    } refusals[] = {
        {window->SpeedButton4, "no clip opened"}, {window->SpeedButton8, "no clip opened"},
        {window->SpeedButton2, "not playing"},    {window->SpeedButton3, "not playing"},
        {window->SpeedButton6, "not playing"},    {window->SpeedButton5, "not playing"},
        {window->Button16, "already closed"},
    };
    // With no clip open, each click must log exactly one line ending in "] " followed by the
    // refusal text; the bracketed prefix itself is not checked.
    for (const auto &refusal : refusals) {
        window->Memo1->clear();
        QTest::mouseClick(refusal.button, Qt::LeftButton);
        ASSERT_EQ(logLines().size(), 1) << refusal.line;
        EXPECT_TRUE(logLines().first().endsWith(QLatin1String("] ") + QLatin1String(refusal.line)))
            << logLines().first().toStdString();
    }
    EXPECT_FALSE(engine.IsPlayerOpened());
}

TEST_F(PlayerControlsTest, OpeningAsksForTheClipTypesAndTellsOfAMissingFile) {
    // An empty queued entry stands for a cancelled dialog: it records one "open" call with the
    // clip-type filter and leaves the file name empty.
    dialogs->files.push_back({}); // cancelled
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("|*.mpg;*.mpeg;*.avi;*.wav;*.mp3;*.asf;*.wmv"));
    EXPECT_TRUE(window->VideoGrabber1->PlayerFileName.isEmpty());

    const QString missing = storage.filePath(QStringLiteral("gone.avi"));
    // A nonexistent path is still stored as the player's file name, and exactly one not-found line
    // is logged.
    dialogs->files.push_back({missing});
    window->Memo1->clear();
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(window->VideoGrabber1->PlayerFileName, missing);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("file not found: ") + missing});
}

TEST_F(PlayerControlsTest, SpeedAndStepArrowsHoldAtTheirBounds) {
    TCaptureEngine &engine = *window->VideoGrabber1;
    QToolButton *slower = window->UpDown1->downButton();
    // The first click lowers the speed from 1 to 0.9 in steps of 0.1. Of the six further clicks,
    // four reach 0.5 and two are held there; twenty Up keys climb from 0.5 and stop at 2.
    QTest::mouseClick(slower, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(engine.PlayerSpeedRatio, 0.9);
    EXPECT_EQ(window->Edit8->text(), QStringLiteral("0.9"));
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(slower, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(engine.PlayerSpeedRatio, 0.5);
    EXPECT_EQ(window->Edit8->text(), QStringLiteral("0.5"));
    window->UpDown1->setFocus();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window->UpDown1, Qt::Key_Up);
    EXPECT_EQ(window->Edit8->text(), QStringLiteral("2"));

    // Fast-seek starts at 4. A down click at 1 stays at 1, and three up clicks from 99 stop at
    // 100.
    EXPECT_EQ(window->Edit21->text(), QStringLiteral("4"));
    window->UpDown2->setPosition(1);
    QTest::mouseClick(window->UpDown2->downButton(), Qt::LeftButton);
    EXPECT_EQ(engine.PlayerFastSeekSpeedRatio, 1);
    EXPECT_EQ(window->Edit21->text(), QStringLiteral("1"));
    window->UpDown2->setPosition(99);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(window->UpDown2->upButton(), Qt::LeftButton);
    EXPECT_EQ(engine.PlayerFastSeekSpeedRatio, 100);
    EXPECT_EQ(window->Edit21->text(), QStringLiteral("100"));
}

TEST_F(PlayerControlsTest, SoundControlsGoIntoTheEngine) {
    TCaptureEngine &engine = *window->VideoGrabber1;
    window->TrackBar3->setFocus();
    // Home moves each sound bar to its minimum, which the engine takes as -10000.
    QTest::keyClick(window->TrackBar3, Qt::Key_Home);
    EXPECT_EQ(engine.AudioOutputVolume, -10000);
    window->TrackBar4->setFocus();
    QTest::keyClick(window->TrackBar4, Qt::Key_Home);
    EXPECT_EQ(engine.AudioInputLevel, -10000);

    QTest::mouseClick(window->CheckBox5, Qt::LeftButton);
    EXPECT_TRUE(engine.AudioRendering);
    ASSERT_EQ(window->ComboBox10->count(), 2);
    window->ComboBox10->setFocus();
    // Down on the two-item input list selects index 1; on the format list, Down selects the index
    // the engine then reports, expected to be 1 below.
    QTest::keyClick(window->ComboBox10, Qt::Key_Down);
    EXPECT_EQ(engine.AudioInput(), 1);
    window->ComboBox4->setFocus();
    QTest::keyClick(window->ComboBox4, Qt::Key_Down);
    EXPECT_EQ(engine.AudioFormat(), window->ComboBox4->currentIndex());
    // Typed text selects no item: the engine keeps what it has.
    const int device = engine.AudioDevice();
    window->ComboBox3->setEditText(QStringLiteral("no such microphone"));
    window->ComboBox4->setEditText(QStringLiteral("no such format"));
    EXPECT_EQ(engine.AudioDevice(), device);
    EXPECT_EQ(engine.AudioFormat(), 1);
    // No line containing "[" may appear, so the typed texts produced no error or refusal.
    EXPECT_TRUE(logLines().filter(QStringLiteral("[")).isEmpty())
        << logLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PlayerControlsTest, RenderingCannotChangeDuringARecording) {
    // During a recording, clicking the rendering box is refused: the box stays unchecked,
    // rendering stays off, and the last log line is the error.
    ASSERT_NO_FATAL_FAILURE(startRecording());
    QTest::mouseClick(window->CheckBox5, Qt::LeftButton);
    EXPECT_FALSE(window->CheckBox5->isChecked());
    EXPECT_FALSE(window->VideoGrabber1->AudioRendering);
    EXPECT_EQ(logLines().last(), QStringLiteral("[Error] already capturing"));
}

} // namespace
