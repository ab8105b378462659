// The real program asked to end by the system: it ends as by its exit command, and leaves the
// library whole and alone in its file.
#include "LibraryBuilder.h"
#include "LibraryLock.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(EndingTest, SigtermEndsTheProgramCleanly) {
    TempProgramFolder folder;
    LibraryBuilder(folder.libraryPath()).folder(0, QStringLiteral("kept"));
    QProcess tabvora;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TABVORA_HOME"), folder.path());
    tabvora.setProcessEnvironment(environment);
    tabvora.start(QStringLiteral(TABVORA_PROGRAM), {});
    ASSERT_TRUE(tabvora.waitForStarted());
    // Running once it holds the library.
    for (int tries = 0; LibraryLock(folder.libraryPath()).held(); ++tries) {
        ASSERT_LT(tries, 400) << "the program never opened its library";
        ASSERT_EQ(tabvora.state(), QProcess::Running) << tabvora.readAllStandardError().toStdString();
        QThread::msleep(50);
    }
    ::kill(pid_t(tabvora.processId()), SIGTERM);
    ASSERT_TRUE(tabvora.waitForFinished(20'000));
    EXPECT_EQ(tabvora.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by the program";
    EXPECT_EQ(tabvora.exitCode(), 0);
    for (const char *leftover : {"-journal", "-wal"})
        EXPECT_FALSE(QFile::exists(folder.libraryPath() + QLatin1String(leftover))) << leftover;
    LibraryBuilder library(folder.libraryPath());
    db::Statement check = library.connection().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
}

} // namespace
