// The program asked to end, by the system or by its exit command: it ends once work on the library
// is over, and leaves the library whole and alone in its file.
#include "LibraryBuilder.h"
#include "LibraryLock.h"
#include "MainWindowFixture.h"
#include "ProgressDialog.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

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

class EndingWindowTest : public MainWindowFixture {};

// "退出" while pictures are being added: the worker, held with its first picture's row in an open
// batch, is cancelled and waited for; its row is committed, and nothing of it is left.
TEST_F(EndingWindowTest, TheEndWaitsForTheWorkerWritingTheLibrary) {
    LibraryBuilder(folder.libraryPath()).folder(0, QStringLiteral("Target"));
    QTemporaryDir sources;
    QStringList files;
    for (const char *name : {"first.jpg", "second.jpg"}) {
        files << sources.filePath(QLatin1String(name));
        folder.writeFile(files.last(), "picture bytes");
    }
    TForm1 &window = openWindow();
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Target")));
    // Held once the first picture is in the tree.
    std::atomic<bool> firstShown = false, held = false, resumed = false;
    QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, &window,
                     [&] { firstShown = catalogueEntry(QStringLiteral("first")) != nullptr; });
    workInLockStep([&](const BusyWork &work) {
        if (!firstShown || held)
            return;
        held = true;
        while (!work.cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        resumed = true;
    });
    dialogs->files.push_back(files);
    window.AddPicMenuClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }));

    window.ExitMenuClick();

    EXPECT_TRUE(resumed);
    EXPECT_EQ(endedWith, 0);
    EXPECT_FALSE(window.busy().running());
    EXPECT_EQ(window.library(), nullptr);
    EXPECT_TRUE(window.findChildren<TAviForm *>().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.libraryPath() + QStringLiteral("-journal")));
    LibraryBuilder library(folder.libraryPath());
    db::Statement rows = library.connection().prepare("SELECT FName FROM PData WHERE Folder = 0");
    QStringList names;
    while (rows.step())
        names << rows.text(0);
    EXPECT_EQ(names, QStringList{QStringLiteral("first")});
    db::Statement check = library.connection().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

} // namespace
