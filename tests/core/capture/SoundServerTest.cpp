// The sound server side of the capture engine, against a real PulseAudio server of the test's own
// with a silent source, and against no server or a server that never answers.
#include "AviStreams.h"
#include "EnvironmentScope.h"
#include "RecordingFixture.h"
#include "SoundServerPorts.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

namespace {

// A PulseAudio server on a socket in a folder of its own, with one silent source "mic", for as
// long as the scope lasts; PULSE_SERVER points there.
class PulseServerScope {
protected:
    // With no pulseaudio executable, the constructor returns early and leaves nothing started;
    // SetUp then skips the test.
    PulseServerScope() {
        program_ = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program_.isEmpty())
            return;
        const QString socket = folder_.filePath(QStringLiteral("native"));
        // Held in an optional, so PULSE_SERVER changes only when a server is started, and stays
        // set for as long as this object lives.
        address_.emplace("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both folders point into the temporary folder, so the server keeps its runtime files away
        // from the user's.
        environment.insert(QStringLiteral("HOME"), folder_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
        server_.setProcessEnvironment(environment);
        // -n loads no default script, so the server has only the two modules given: the socket
        // with anonymous access, and the silent source named mic.
        server_.start(program_,
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                       QStringLiteral("--disable-shm=yes"),
                       QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                       QStringLiteral("--load=module-null-source source_name=mic")});
        (void)QTest::qWaitFor(
            [&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; }, 10'000);
    }
    ~PulseServerScope() {
        server_.kill();
        server_.waitForFinished();
    }

    bool running() const { return server_.state() == QProcess::Running; }
    // Runs pactl against the server; true when it succeeded.
    static bool pactl(const QStringList &arguments) {
        QProcess tool;
        // pactl inherits this process's environment and so reaches the test server through
        // PULSE_SERVER.
        tool.start(QStringLiteral("pactl"), arguments);
        return tool.waitForFinished(10'000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }

    QString program_;

private:
    QTemporaryDir folder_;
    std::optional<EnvironmentScope> address_;
    QProcess server_;
};

// The base order matters: PulseServerScope is built first, so the server and PULSE_SERVER exist
// before RecordingFixture creates the engine, and the engine is destroyed before the server.
class SoundServerTest : public PulseServerScope, public RecordingFixture {
protected:
    void SetUp() override {
        if (program_.isEmpty())
            GTEST_SKIP() << "no pulseaudio installed";
        // pulseaudio was found but did not stay up.
        ASSERT_TRUE(running());
    }
    int serverSourceIndex() const {
        // The device list is one string separated by CRLF; the result is -1 when no "Null Input"
        // entry exists.
        const QStringList devices = engine->AudioDevices().split(QStringLiteral("\r\n"));
        return int(devices.indexOf(QStringLiteral("Null Input")));
    }
};

TEST_F(SoundServerTest, ItsSourceIsListedAndRecordsIntoTheFile) {
    const int source = serverSourceIndex();
    ASSERT_GE(source, 0) << engine->AudioDevices().toStdString();
    engine->setAudioDevice(source);
    engine->AudioCapture = true;
    ASSERT_TRUE(record(30)) << errors.join(QLatin1Char('\n')).toStdString();
    const std::optional<AviStreamDurations> streams = readAviStreamDurations(completedFile);
    ASSERT_TRUE(streams);
    // More than half a second of sound from the silent source over the 30 frames.
    EXPECT_GT(streams->audioSeconds, 0.5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SoundServerTest, OnlySourcesAddedLaterArriveAndTheyLeaveAgain) {
    QSignalSpy changes(engine.get(), &TCaptureEngine::OnDeviceArrivalOrRemoval);
    ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                       QStringLiteral("source_name=second"), QStringLiteral("description=Second")}));
    // The first change is the arrival of the new source.
    ASSERT_TRUE(changes.wait(10'000));
    ASSERT_TRUE(pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-source")}));
    // Three changes in all: the arrival of Second, then both sources leaving.
    while (changes.size() < 3)
        ASSERT_TRUE(changes.wait(10'000));
    QStringList seen;
    for (const QList<QVariant> &change : changes)
        seen << (change.at(0).toBool() ? QStringLiteral("arrived ") : QStringLiteral("left ")) +
                    change.at(2).toString();
    // Unloading the module takes both of its sources away: the one there from the start too.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("arrived Second"), QStringLiteral("left Null Input"),
                                 QStringLiteral("left Second")}))
        << seen.join(QLatin1Char(',')).toStdString();
}

TEST(SoundServerPortsTest, NoServerOrASilentOneOffersNoInputsAndSelectsNone) {
    QTemporaryDir dir;
    // A socket that accepts connections but never speaks, like a server that hangs.
    QLocalServer silent;
    // The listening socket accepts connections but never reads or writes.
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("silent"))));
    const struct {
        const char *what;
        QString server;
    } cases[] = {
        {"no server", QStringLiteral("unix:") + dir.filePath(QStringLiteral("missing"))},
        {"a silent server", QStringLiteral("unix:") + silent.fullServerName()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // PULSE_SERVER points at this case's address only until the end of the round.
        const EnvironmentScope server("PULSE_SERVER", c.server.toUtf8());
        // In both cases the call returns with no ports and no active port, and setting a port
        // reports failure.
        const SoundServerSource source = soundServerSource("alsa_input.analog-stereo", 200);
        EXPECT_TRUE(source.ports.isEmpty());
        EXPECT_TRUE(source.activePort.isEmpty());
        EXPECT_FALSE(setSoundServerPort("alsa_input.analog-stereo", "analog-input-mic", 200));
    }
}

} // namespace
