// How a recording ends: whole in every case, by a stop, a disk about to fill, or a killed recorder
// whose file the next start rebuilds. Files are read back with GStreamer's own demuxer.
#include "AviStreams.h"
#include "AviSummary.h"
#include "RecordingFixture.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RecordingEndTest : public RecordingFixture {};

constexpr double kFramePeriod = 1.0 / 30;

TEST_F(RecordingEndTest, WithSoundBothStreamsEndTogetherAndNoFrameIsCutOff) {
    engine->AudioCapture = true;
    ASSERT_TRUE(record(60)) << errors.join(QLatin1Char('\n')).toStdString();
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(completedFile);
    ASSERT_TRUE(streams.has_value());
    // Every frame reported before the stop is in the file, and the sound lasts as long.
    EXPECT_GE(streams->videoFrames, 60);
    EXPECT_NEAR(streams->audioSeconds, streams->videoSeconds, kFramePeriod);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RecordingEndTest, ThePreallocatedFileIsWrittenInPlaceAndTrimmed) {
    constexpr qint64 reserved = 8 * 1024 * 1024;
    engine->PreallocCapFileEnabled = true;
    engine->PreallocCapFileSizeInMB = 8;
    const QByteArray reserve =
        QFile::encodeName(QDir(engine->StoragePath()).filePath(QStringLiteral("prealloc.avi")));
    struct stat reservedFile {};
    QObject::connect(engine.get(), &TCaptureEngine::OnCreatePreallocFileCompleted, engine.get(),
                     [&] { ASSERT_EQ(::stat(reserve.constData(), &reservedFile), 0); });
    ASSERT_TRUE(record(5));
    EXPECT_EQ(events, (QStringList{QStringLiteral("prealloc"), QStringLiteral("prealloc ok"),
                                   QStringLiteral("started"), QStringLiteral("copy"),
                                   QStringLiteral("copy ok"), QStringLiteral("completed ok")}));
    // The space was really allocated, not a sparse file.
    EXPECT_GE(qint64(reservedFile.st_blocks) * 512, reserved);
    struct stat finalFile {};
    ASSERT_EQ(::stat(QFile::encodeName(completedFile).constData(), &finalFile), 0);
    EXPECT_EQ(finalFile.st_ino, reservedFile.st_ino) << "the recording was copied, not written in place";
    EXPECT_LT(qint64(finalFile.st_size), reserved) << "the unused reserve was not cut off";
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(completedFile);
    ASSERT_TRUE(streams.has_value());
    EXPECT_GE(streams->videoFrames, 5);
}

// A small disk of its own for the engine to record on; the engine is let go before it is unmounted.
class SmallDiskTest : public RecordingFixture {
protected:
    bool mountSmallDisk() {
        disk.emplace(dir.filePath(QStringLiteral("small disk")), QStringLiteral("24m"));
        if (!disk->mounted())
            return false;
        engine->setStoragePath(disk->path());
        return true;
    }
    ~SmallDiskTest() override { engine.reset(); }
    std::optional<SmallDisk> disk;
};

TEST_F(SmallDiskTest, ADiskAboutToFillEndsTheRecordingWhole) {
    if (!mountSmallDisk())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    QSignalSpy diskFull(engine.get(), &TCaptureEngine::OnDiskFull);
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnCaptureCompleted);
    ASSERT_TRUE(engine->StartCapture());
    ASSERT_TRUE(completed.wait(60'000)) << "the recording did not end before the disk was full";
    EXPECT_EQ(diskFull.size(), 1);
    EXPECT_TRUE(completed.first().at(1).toBool()) << errors.join(QLatin1Char('\n')).toStdString();
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(completedFile);
    ASSERT_TRUE(streams.has_value());
    EXPECT_GT(streams->videoFrames, 30);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SmallDiskTest, ASpaceTooLargeToReserveStillRecordsAndLeavesNoReserveFile) {
    if (!mountSmallDisk())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    engine->PreallocCapFileEnabled = true;
    engine->PreallocCapFileSizeInMB = 100;
    ASSERT_TRUE(record(5));
    EXPECT_EQ(events, (QStringList{QStringLiteral("prealloc"), QStringLiteral("prealloc failed"),
                                   QStringLiteral("started"), QStringLiteral("completed ok")}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("prealloc.avi")));
    EXPECT_EQ(QDir(disk->path()).entryList(QDir::Files), QStringList{QStringLiteral("vg000001.avi")});
}

TEST_F(RecordingEndTest, AKilledRecordersFileIsRebuiltAtTheNextStart) {
    const QString folder = dir.filePath(QStringLiteral("killed"));
    QProcess recorder;
    recorder.start(QStringLiteral(RECORDING_CHILD), {folder});
    ASSERT_TRUE(recorder.waitForStarted());
    // Let it record a second and a half, then kill it without warning.
    qint64 framesReported = 0;
    while (framesReported < 45) {
        ASSERT_TRUE(recorder.waitForReadyRead(10'000)) << recorder.readAllStandardError().toStdString();
        while (recorder.canReadLine())
            framesReported = std::max(framesReported, recorder.readLine().trimmed().toLongLong());
    }
    ::kill(pid_t(recorder.processId()), SIGKILL);
    ASSERT_TRUE(recorder.waitForFinished());
    while (recorder.canReadLine())
        framesReported = std::max(framesReported, recorder.readLine().trimmed().toLongLong());
    const QString unfinished = QDir(folder).filePath(QStringLiteral("vg000001.avi.recording"));
    ASSERT_TRUE(QFile::exists(unfinished));
    ASSERT_EQ(readAviSummary(unfinished).totalFrames, 0) << "the killed file's headers are already whole";

    // The next start finds it and rebuilds it under its own name.
    engine.reset();
    errors.clear();
    engine = std::make_unique<TCaptureEngine>();
    engine->setStoragePath(folder);
    QSignalSpy logged(engine.get(), &TCaptureEngine::OnErrorLog);
    while (logged.isEmpty())
        ASSERT_TRUE(logged.wait(10'000));
    const QString rebuilt = QDir(folder).filePath(QStringLiteral("vg000001.avi"));
    EXPECT_EQ(logged.first().at(2).toString(),
              QStringLiteral("recovered the unfinished recording ") + rebuilt);
    EXPECT_FALSE(QFile::exists(unfinished));
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(rebuilt);
    ASSERT_TRUE(streams.has_value());
    // Everything up to a second before the kill, in both streams.
    EXPECT_GE(streams->videoFrames, framesReported - 30);
    EXPECT_GE(streams->audioSeconds, (framesReported - 30) * kFramePeriod);
    // The headers count what the file holds.
    EXPECT_EQ(readAviSummary(rebuilt).totalFrames, streams->videoFrames);
}

} // namespace
