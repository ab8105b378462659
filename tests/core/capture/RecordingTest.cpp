/*
 * Tests the capture-name and status-line helpers, then the capture engine through
 * RecordingFixture. The engine cases cover each compression mode, refusals during capture,
 * stopping through the preview, a stop in the same turn as the start, pausing with sound,
 * cancelling at the start question and destroying the engine mid-recording. Most tests start
 * capture, wait for a number of OnFrameProgress signals, stop, and then check the finished AVI
 * with readAviSummary or readAviStreamDurations. Expected errors are compared with the fixture's
 * list in "severity text" form.
 */
#include "AviStreams.h"
#include "AviSummary.h"
#include "CaptureFileNames.h"
#include "RecordingFixture.h"
#include "TCaptureEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

TEST(RecordingNamesTest, SequentialAndDateTimeNames) {
    QTemporaryDir dir;
    // An empty folder gives number 1, padded to six digits.
    EXPECT_EQ(sequentialCaptureName(dir.path(), QStringLiteral("vg"), QStringLiteral("avi")),
              QStringLiteral("vg000001.avi"));
    // The expected vg000010 shows the next number follows the highest matching one, 9, with letter
    // case ignored; vg12 (not six digits), the other prefix and the .txt file are not counted, or
    // the answer would be higher.
    for (const char *name : {"vg000001.avi", "VG000009.AVI", "vg12.avi", "other000050.avi", "vg000070.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(sequentialCaptureName(dir.path(), QStringLiteral("vg"), QStringLiteral("avi")),
              QStringLiteral("vg000010.avi"));
    // The expected name is the prefix, then a two-digit year, month and day, an underscore, hours,
    // minutes and seconds, an underscore and three-digit milliseconds.
    EXPECT_EQ(dateTimeCaptureName(QStringLiteral("vg"), QDateTime(QDate(2026, 12, 3), QTime(4, 5, 6, 7)),
                                  QStringLiteral("avi")),
              QStringLiteral("vg261203_040506_007.avi"));
}

TEST(RecordingNamesTest, StatusAndTimeCodeLines) {
    // The third argument is in hundredths of a second: (3600+120+3)*100+4 gives 01:02:03 04, and
    // 1004 gives 00:00:10 04.
    EXPECT_EQ(frameStatusLine(7, 2, (3600 + 2 * 60 + 3) * 100 + 4),
              QStringLiteral("frame: 7dropped:2time:01:02:03 04"));
    EXPECT_EQ(frameStatusLine(250, 0, 1004), QStringLiteral("frame: 250dropped:0time:00:00:10 04"));
    // A third argument of -1 gives the dashed placeholder instead of digits; both lines start with
    // 21 spaces.
    EXPECT_EQ(timeCodeLine(0, 0, -1, 0),
              QString(21, QLatin1Char(' ')) + QStringLiteral("- - : - - : - -   - -"));
    EXPECT_EQ(timeCodeLine(1, 2, 3, 4), QString(21, QLatin1Char(' ')) + QStringLiteral("01:02:03 04"));
}

class RecordingTest : public RecordingFixture {};

TEST_F(RecordingTest, EachCompressionModeWritesAPlayableFile) {
    const struct {
        TCompressionMode mode;
        bool audio;
        QStringList expectedEvents;
    } cases[] = {
        {cm_NoCompression, true, {QStringLiteral("started"), QStringLiteral("completed ok")}},
        {cm_CompressOnTheFly, false, {QStringLiteral("started"), QStringLiteral("completed ok")}},
        {cm_CompressAfterCapture,
         true,
         {QStringLiteral("started"), QStringLiteral("recompress"), QStringLiteral("recompress ok"),
          QStringLiteral("completed ok")}},
    };
    // One engine records all three files in turn; events is cleared each round, but errors is kept
    // so the check at 165 covers every round.
    for (const auto &c : cases) {
        events.clear();
        engine->CompressionMode = c.mode;
        engine->CompressionType = ct_AudioVideo;
        engine->AudioCapture = c.audio;
        ASSERT_TRUE(record(12)) << c.mode << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(events, c.expectedEvents) << c.mode;
        const AviSummary file = readAviSummary(completedFile);
        ASSERT_TRUE(file.valid) << completedFile.toStdString();
        // Audio adds a second stream to the single video stream.
        EXPECT_EQ(file.streams, c.audio ? 2 : 1) << c.mode;
        EXPECT_GE(file.totalFrames, 12) << c.mode;
        EXPECT_GT(file.microsecondsPerFrame, 0);
        EXPECT_TRUE(file.openDml);
        EXPECT_EQ(engine->LastCaptureFile(), completedFile);
        // After each recording the preview is running again.
        EXPECT_TRUE(engine->IsPreviewStarted());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // Sequential names, one after the other; no leftovers of the recompression.
    EXPECT_EQ(QDir(engine->StoragePath()).entryList(QDir::Files),
              (QStringList{QStringLiteral("vg000001.avi"), QStringLiteral("vg000002.avi"),
                           QStringLiteral("vg000003.avi")}));
}

// What the file holds decides the recompression, not a setting changed while it was recorded.
TEST_F(RecordingTest, SoundSwitchedOnDuringARecordingDoesNotHoldUpItsRecompression) {
    // Sound is off when capture starts, so the file has only a video stream.
    engine->CompressionMode = cm_CompressAfterCapture;
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    ASSERT_TRUE(engine->StartCapture());
    while (progress.size() < 5)
        ASSERT_TRUE(progress.wait(5000));
    // Changed after five frames; the recompression at the stop must still succeed for a file
    // without sound.
    engine->AudioCapture = true;
    EXPECT_TRUE(stopAndWait());
    EXPECT_TRUE(events.contains(QStringLiteral("recompress ok")))
        << events.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(readAviSummary(completedFile).valid);
}

TEST_F(RecordingTest, DateTimeNames) {
    engine->AutoFileName = fn_DateTime;
    ASSERT_TRUE(record(3));
    EXPECT_TRUE(QFileInfo(completedFile)
                    .fileName()
                    .contains(QRegularExpression(QStringLiteral("^vg\\d{6}_\\d{6}_\\d{3}\\.avi$"))));
}

TEST_F(RecordingTest, RefusalsGoToTheErrorLog) {
    // With nothing capturing, stop and pause each log one refusal and start nothing.
    engine->StopCapture();
    engine->PauseCapture();
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Error not capturing"),
                                   QStringLiteral("Error not capturing to AVI")}));
    errors.clear();

    ASSERT_TRUE(engine->StartCapture());
    // A second start logs "already capturing"; the pause at 203 fails while AVICaptureCanPause is
    // false; the resume at 205 warns that nothing is paused; the pause at 207 warns that capture
    // is already paused.
    engine->StartCapture();
    engine->PauseCapture();
    engine->AVICaptureCanPause = true;
    engine->ResumeCapture();
    EXPECT_TRUE(engine->PauseCapture());
    engine->PauseCapture();
    EXPECT_TRUE(engine->ResumeCapture());
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Error already capturing"),
                                   QStringLiteral("Error AVICaptureCanPause property disabled"),
                                   QStringLiteral("Warning AVI capture not paused"),
                                   QStringLiteral("Warning AVI capture already paused")}));
    // After the pause and resume round, frames must still come before the stop.
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    while (progress.size() < 3)
        ASSERT_TRUE(progress.wait(5000));
    EXPECT_TRUE(engine->StopCapture());
}

TEST_F(RecordingTest, ChangesThatWouldRebuildTheRecordingAreRefused) {
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    ASSERT_TRUE(engine->StartCapture());
    // Saved so the refused frame-rate change can be checked afterwards.
    const double rate = engine->FrameRate();
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"video device", [this] { engine->setVideoDevice(1); }},
        {"size from the list", [this] { engine->setVideoSize(2); }},
        {"size in pixels",
         [this] {
             engine->setVideoSizeInPixels({160, 120}, true);
         }},
        {"frame rate", [this] { engine->setFrameRate(15); }},
    };
    // Each change must log exactly one refusal and leave capture running.
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        errors.clear();
        change();
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error already capturing")});
        EXPECT_TRUE(engine->IsCapturing());
    }
    // Every setting keeps its starting value: device 0, size 0, no pixel size, the same rate.
    EXPECT_EQ(engine->VideoDevice(), 0);
    EXPECT_EQ(engine->VideoSize(), 0);
    EXPECT_TRUE(engine->requestedVideoSize().isEmpty());
    EXPECT_EQ(engine->FrameRate(), rate);
    while (progress.size() < 5)
        ASSERT_TRUE(progress.wait(5000));
    EXPECT_TRUE(stopAndWait());
    const AviSummary file = readAviSummary(completedFile);
    EXPECT_TRUE(file.valid);
    EXPECT_GE(file.totalFrames, 5);
}

TEST_F(RecordingTest, StoppingThePreviewFinishesTheRecordingWhole) {
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    ASSERT_TRUE(engine->StartCapture());
    while (progress.size() < 5)
        ASSERT_TRUE(progress.wait(5000));
    // StopPreview is the stopping action here, and capture must already be over when it returns.
    EXPECT_TRUE(stopAndWait([this] {
        engine->StopPreview();
        EXPECT_FALSE(engine->IsCapturing());
    }));
    // Ending the recording does not start the preview again after an explicit StopPreview.
    EXPECT_FALSE(engine->IsPreviewStarted()) << "a stopped preview stays stopped";
    const AviSummary file = readAviSummary(completedFile);
    EXPECT_TRUE(file.valid);
    EXPECT_GE(file.totalFrames, 5);
}

TEST_F(RecordingTest, StopInTheSameTurnAsStartEndsWithoutAHang) {
    ASSERT_TRUE(engine->StartCapture());
    // No event loop runs between the start and the stop, so the stop lands in the same turn.
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnCaptureCompleted);
    ASSERT_TRUE(engine->StopCapture());
    EXPECT_FALSE(engine->IsCapturing());
    // Not capturing but still finishing; a new start in this state is refused with its own
    // message.
    EXPECT_TRUE(engine->IsFinishingCapture());
    errors.clear();
    engine->StartCapture();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Error the last recording is still being finished")});
    ASSERT_TRUE(completed.wait(30'000));
    QSignalSpy previewStarted(engine.get(), &TCaptureEngine::OnPreviewStarted);
    // The preview may already have restarted by the time the completion is seen; only otherwise is
    // there a wait for it.
    if (!engine->IsPreviewStarted()) {
        ASSERT_TRUE(previewStarted.wait(5000));
    }
    // Whatever came of it, no unfinished file stays behind.
    for (const QString &name : QDir(engine->StoragePath()).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(QLatin1String(".avi"))) << name.toStdString();
}

TEST_F(RecordingTest, StopWhilePausedWithSoundFinishesTheFile) {
    engine->AudioCapture = true;
    engine->AVICaptureCanPause = true;
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    ASSERT_TRUE(engine->StartCapture());
    while (progress.size() < 5)
        ASSERT_TRUE(progress.wait(5000));
    // Paused with sound, then stopped while still paused; the file must still hold both streams.
    ASSERT_TRUE(engine->PauseCapture());
    EXPECT_TRUE(stopAndWait());
    const AviSummary file = readAviSummary(completedFile);
    EXPECT_TRUE(file.valid);
    EXPECT_EQ(file.streams, 2);
    EXPECT_GE(file.totalFrames, 5);
}

TEST_F(RecordingTest, APauseWithSoundKeepsThePreviewAndLeavesNoGap) {
    engine->AudioCapture = true;
    engine->AVICaptureCanPause = true;
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    // frameReady counts preview frames, which go on whether or not the recording is paused.
    QSignalSpy preview(engine.get(), &TCaptureEngine::frameReady);
    ASSERT_TRUE(engine->StartCapture());
    while (progress.size() < 15)
        ASSERT_TRUE(progress.wait(5000));
    ASSERT_TRUE(engine->PauseCapture());
    // The preview goes on while the recording is paused: about a second of it.
    preview.clear();
    // 30 preview frames make up the paused span of about a second.
    while (preview.size() < 30)
        ASSERT_TRUE(preview.wait(5000)) << "the preview froze during the pause";
    ASSERT_TRUE(engine->ResumeCapture());
    // Cleared so that 15 more recorded frames are counted after the resume, about 30 in all.
    progress.clear();
    while (progress.size() < 15)
        ASSERT_TRUE(progress.wait(5000));
    ASSERT_TRUE(stopAndWait());

    const std::optional<AviStreamDurations> streams = readAviStreamDurations(completedFile);
    ASSERT_TRUE(streams.has_value());
    // About a second recorded in all, in both streams; the paused second is not in the file.
    EXPECT_LT(streams->videoSeconds, 1.6);
    EXPECT_GT(streams->videoSeconds, 0.8);
    EXPECT_GT(streams->audioSeconds, 0.8);
}

TEST_F(RecordingTest, CancelAtTheQuestionStartsNothing) {
    QObject::connect(engine.get(), &TCaptureEngine::OnCaptureReadyToStart, engine.get(),
                     [](bool &ok) { ok = false; });
    EXPECT_FALSE(engine->StartCapture());
    EXPECT_FALSE(engine->IsCapturing());
    EXPECT_TRUE(events.isEmpty());
    // Cancelling leaves not even an empty file.
    EXPECT_TRUE(QDir(engine->StoragePath()).entryList(QDir::Files).isEmpty());
}

TEST_F(RecordingTest, DestroyingTheEngineFinishesTheRecording) {
    QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
    ASSERT_TRUE(engine->StartCapture());
    while (progress.size() < 5)
        ASSERT_TRUE(progress.wait(5000));
    const QString folder = engine->StoragePath();
    // Delivers any pending error signals before errors is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // Destroying the engine mid-recording must leave a complete file; it is vg000001.avi as the
    // first recording in a fresh folder.
    engine.reset();
    const AviSummary file = readAviSummary(QDir(folder).filePath(QStringLiteral("vg000001.avi")));
    EXPECT_TRUE(file.valid);
    EXPECT_GE(file.totalFrames, 5);
}

} // namespace
