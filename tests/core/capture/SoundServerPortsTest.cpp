// Asking the sound server for a source's inputs when there is no server to answer: nothing is
// offered, nothing is selected, and the caller gets its answer.
#include "SoundServerPorts.h"
#include "EnvironmentScope.h"

#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SoundServerPortsTest, NoServerOrASilentOneOffersNoInputsAndSelectsNone) {
    QTemporaryDir dir;
    // A socket that accepts connections but never speaks, like a server that hangs.
    QLocalServer silent;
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
        const EnvironmentScope server("PULSE_SERVER", c.server.toUtf8());
        const SoundServerSource source = soundServerSource("alsa_input.analog-stereo", 200);
        EXPECT_TRUE(source.ports.isEmpty());
        EXPECT_TRUE(source.activePort.isEmpty());
        EXPECT_FALSE(setSoundServerPort("alsa_input.analog-stereo", "analog-input-mic", 200));
    }
}

} // namespace
