/*
 * Tests TCaptureEngine on virtual devices, which the fixture turns on through
 * VIRECO_VIRTUAL_DEVICES before each test builds its engine. The engine lists devices off its own
 * thread and signals devicesListed; the first test shows it then opening the first devices and
 * starting a preview by default. The tests cover the default settings, the virtual card's
 * capabilities, refused settings reported through OnErrorLog, where StoragePath points, and the
 * delivery of preview frames.
 */
#include "EnvironmentScope.h"
#include "TCaptureEngine.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class CaptureEngineTest : public ::testing::Test {
protected:
    // Set in the fixture constructor, so it is in place before any test body creates an engine.
    CaptureEngineTest() { qputenv("VIRECO_VIRTUAL_DEVICES", "1"); }
    ~CaptureEngineTest() override { qunsetenv("VIRECO_VIRTUAL_DEVICES"); }

    // The virtual devices come last, after any real ones the machine has.
    int virtualCard(const TCaptureEngine &engine) const { return linesOf(engine.VideoDevices()).size() - 1; }
    // The devices are listed off the engine's thread, and the first ones opened once they are.
    static void waitForDevices(TCaptureEngine &engine) {
        // An ASSERT here ends only the helper; callers wrap it in ASSERT_NO_FATAL_FAILURE so that
        // a timeout also stops the test.
        QSignalSpy listed(&engine, &TCaptureEngine::devicesListed);
        ASSERT_TRUE(listed.wait(10'000));
    }
};

TEST_F(CaptureEngineTest, StartsWithItsDesignValuesAndOpensTheFirstDevices) {
    TCaptureEngine engine;
    EXPECT_TRUE(engine.AutoStartPreview);
    EXPECT_EQ(engine.AutoFilePrefix, QStringLiteral("vg"));
    EXPECT_EQ(engine.PreallocCapFileSizeInMB, 100);
    EXPECT_EQ(engine.FrameGrabber, fg_BothStreams);
    EXPECT_EQ(engine.TextOnFrameString, QStringLiteral("this text can be written over video frames"));
    QSignalSpy video(&engine, &TCaptureEngine::OnChangeVideoDevice);
    QSignalSpy audio(&engine, &TCaptureEngine::OnChangeAudioDevice);
    QSignalSpy previewing(&engine, &TCaptureEngine::OnPreviewStarted);
    // The first video device is opened within 5 seconds, and by then the audio device change has
    // been signalled once.
    ASSERT_TRUE(video.wait(5000));
    EXPECT_EQ(audio.size(), 1);
    EXPECT_TRUE(engine.IsPreviewStarted());
    // Told once the first frame is here.
    if (previewing.isEmpty()) {
        EXPECT_TRUE(previewing.wait(5000));
    }
    EXPECT_EQ(previewing.size(), 1);
    EXPECT_EQ(linesOf(engine.AudioFormats()).size(), 17);
}

TEST_F(CaptureEngineTest, TheSimulatedCardHasEveryCapability) {
    TCaptureEngine engine;
    // Set right after construction, before the devices are listed.
    engine.AutoStartPreview = false;
    ASSERT_NO_FATAL_FAILURE(waitForDevices(engine));
    QSignalSpy video(&engine, &TCaptureEngine::OnChangeVideoDevice);
    engine.setVideoDevice(virtualCard(engine));
    // Checked without waiting, so the change signal must be emitted during setVideoDevice itself.
    ASSERT_EQ(video.size(), 1);
    const CaptureCapabilities card = engine.capabilities();
    EXPECT_TRUE(card.digitalVideo && card.tvTuner && card.videoCrossbar && card.externalTransport);
    EXPECT_EQ(linesOf(engine.VideoSizes()).first(), QStringLiteral("default"));
    EXPECT_FALSE(engine.AnalogVideoStandards().isEmpty());
    EXPECT_EQ(engine.FrameRate(), 25.0);
}

TEST_F(CaptureEngineTest, RefusalsKeepTheSettings) {
    TCaptureEngine engine;
    engine.AutoStartPreview = false;
    ASSERT_NO_FATAL_FAILURE(waitForDevices(engine));
    QSignalSpy errors(&engine, &TCaptureEngine::OnErrorLog);
    engine.setFrameRate(12.5);
    // A negative rate is refused and 12.5 stays in place.
    engine.setFrameRate(-5);
    EXPECT_EQ(engine.FrameRate(), 12.5);
    engine.setVideoSize(-1);
    engine.setVideoSize(999);
    EXPECT_EQ(engine.VideoSize(), 0);
    // -1 is ignored without an error, while 999 logs exactly one, whose second argument is
    // "Error".
    engine.setVideoDevice(-1);
    EXPECT_TRUE(errors.isEmpty());
    engine.setVideoDevice(999);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][1].toString(), QStringLiteral("Error"));
}

TEST_F(CaptureEngineTest, RecordingsGoWhereTheProgramWasStartedUnlessItIsInstalled) {
    QTemporaryDir home;
    {
        const EnvironmentScope programHome("TABVORA_HOME", home.path().toUtf8());
        // With TABVORA_HOME set, recordings go to the current working directory.
        EXPECT_EQ(TCaptureEngine().StoragePath(), QDir::currentPath());
    }
    // An installed copy (no TABVORA_HOME, no library beside the executable) keeps them in the
    // user's data folder, made when read.
    const EnvironmentScope programHome("TABVORA_HOME", QByteArray());
    const EnvironmentScope dataHome("XDG_DATA_HOME", home.path().toUtf8());
    // With TABVORA_HOME empty, the expected folder is tabvora/ under XDG_DATA_HOME, with a
    // trailing slash.
    const QString expected = home.filePath(QStringLiteral("tabvora/"));
    EXPECT_EQ(TCaptureEngine().StoragePath(), expected);
    EXPECT_TRUE(QDir(expected).exists());
}

TEST_F(CaptureEngineTest, StorageFolderIsCreatedWhenRead) {
    TCaptureEngine engine;
    QTemporaryDir dir;
    engine.setStoragePath(dir.filePath(QStringLiteral("recordings/today")));
    EXPECT_TRUE(QDir(engine.StoragePath()).exists());

    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy errors(&engine, &TCaptureEngine::OnErrorLog);
    // "file" is a regular file, so no folder can be made beneath it; the error comes only when
    // StoragePath is read, and its third argument names the path.
    engine.setStoragePath(dir.filePath(QStringLiteral("file/sub")));
    engine.StoragePath();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][2].toString(),
              QStringLiteral("cannot create directory ") + dir.filePath(QStringLiteral("file/sub")));
}

TEST_F(CaptureEngineTest, PreviewFramesArriveOnTheEnginesThread) {
    TCaptureEngine engine;
    QSignalSpy frames(&engine, &TCaptureEngine::frameReady);
    QThread *deliveredOn = nullptr;
    // The lambda runs in the engine's thread because the engine is its context object, so
    // deliveredOn records where the signal was delivered.
    QObject::connect(&engine, &TCaptureEngine::frameReady, &engine,
                     [&] { deliveredOn = QThread::currentThread(); });
    // Five frames must arrive, each within 5 seconds of the one before.
    while (frames.size() < 5)
        ASSERT_TRUE(frames.wait(5000));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    // Each frame carries a QImage as its first argument.
    EXPECT_FALSE(frames.last().at(0).value<QImage>().isNull());
    EXPECT_GT(engine.CurrentFrameRate(), 0.0);
    // Stopping is immediate: the preview reports as stopped on the very next line.
    engine.StopPreview();
    EXPECT_FALSE(engine.IsPreviewStarted());
}

} // namespace
