// vireco asked to end by the system in the middle of a recording: it ends as by "Exit", and the
// recording is a whole file, read back by GStreamer's own demuxer, with nothing left beside it.
#include "AviStreams.h"
#include "AviSummary.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr double kFramePeriod = 1.0 / 30;

TEST(VirecoEndingTest, AnEndingSignalFinishesTheRecordingIntoAWholeFile) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempProgramFolder folder{false};
        QTemporaryDir storage;
        QProcess vireco;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TABVORA_HOME"), folder.path());
        environment.insert(QStringLiteral("VIRECO_VIRTUAL_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VIRECO_AUDIO_SINK"), QStringLiteral("fakesink"));
        vireco.setProcessEnvironment(environment);
        vireco.start(QStringLiteral(VIRECO_CHILD), {storage.path()});
        ASSERT_TRUE(vireco.waitForStarted());

        // A second of recording, then the signal.
        qint64 framesReported = 0;
        while (framesReported < 30) {
            ASSERT_TRUE(vireco.waitForReadyRead(20'000)) << vireco.readAllStandardError().toStdString();
            while (vireco.canReadLine())
                framesReported = std::max(framesReported, vireco.readLine().trimmed().toLongLong());
        }
        ::kill(pid_t(vireco.processId()), signalNumber);
        ASSERT_TRUE(vireco.waitForFinished(60'000));
        const std::string errors = vireco.readAllStandardError().toStdString();
        EXPECT_EQ(vireco.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by the program";
        EXPECT_EQ(vireco.exitCode(), 0) << errors;
        while (vireco.canReadLine())
            framesReported = std::max(framesReported, vireco.readLine().trimmed().toLongLong());

        // The finished file alone: nothing unfinished or temporary beside it.
        EXPECT_EQ(QDir(storage.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("vg000001.avi")});
        const QString file = QDir(storage.path()).filePath(QStringLiteral("vg000001.avi"));
        const std::optional<AviStreamDurations> streams = readAviStreamDurations(file);
        ASSERT_TRUE(streams.has_value()) << "the file does not demux";
        // Every frame reported before the signal, and as much sound.
        EXPECT_GE(streams->videoFrames, framesReported);
        EXPECT_NEAR(streams->audioSeconds, streams->videoSeconds, kFramePeriod);
        // Headers and index count what the file holds: one index entry for each frame and sound chunk.
        const AviSummary summary = readAviSummary(file);
        EXPECT_EQ(summary.streams, 2);
        EXPECT_EQ(summary.totalFrames, streams->videoFrames);
        EXPECT_GT(summary.indexEntries, streams->videoFrames);
    }
}

} // namespace
