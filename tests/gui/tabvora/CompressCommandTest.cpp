/*
 * Runs the database compaction command from the main window. The fixture seeds the library with a
 * folder row (id 3) and, under it, a picture row (id 8) backed by a 20000-byte file, so MaxNodeID
 * of 8 and node counts of 1 afterwards show the library reopened whole. Each test triggers the
 * menu item, waits for the background work with workDone, and reads what the scripted dialogs
 * recorded. One test holds the worker mid-copy through a test hook to watch the busy window;
 * another blocks the temporary path to force a failure and compares the file's bytes before and
 * after.
 */
#include "Compaction.h"
#include "Database.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "MainWindowFixture.h"
#include "ProgressDialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CompressCommandTest : public MainWindowFixture {
protected:
    void SetUp() override {
        db::Connection library = openLibrary(folder.libraryPath());
        folder.writeFile(QStringLiteral("p.jpg"), QByteArray(20000, 'x'));
        libraryrows::insertFolderRow(library, 0, {3, QStringLiteral("kept"), {}});
        // The picture row's parent, 3, is the folder row's id; 8 is the highest id, which
        // MaxNodeID must report after compaction.
        libraryrows::insertPictureRow(library, 3, {8, QStringLiteral("score"), {}},
                                      folder.file(QStringLiteral("p.jpg")));
    }
};

TEST_F(CompressCommandTest, SuccessIsReportedAndTheLibraryReopened) {
    TForm1 &window = openWindow();
    window.CompressDataMenu->trigger();
    ASSERT_TRUE(workDone());

    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("数据库压缩修复成功!!")});
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
    ASSERT_NE(window.library(), nullptr);
    EXPECT_EQ(window.MaxNodeID(), 8);
    EXPECT_EQ(window.CountNodes(0), 1);
    EXPECT_EQ(window.CountNodes(1), 1);
}

// The copy runs off the window's thread: while the worker is held in the middle of it, the window
// goes on handling its events, shows the progress dialog, refuses every command and a close, and
// the library is whole again once the copy ends.
TEST_F(CompressCommandTest, TheWindowStaysResponsiveAndOpenWhileCompacting) {
    TForm1 &window = openWindow();
    window.show();
    std::atomic<bool> started = false, release = false;
    // The hook blocks the worker thread: it sets started, then sleeps in 1 ms steps until release
    // is set. The atomics are shared between that thread and the test's thread.
    BusyState::setWorkerStepForTests([&](const BusyWork &) {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    window.CompressDataMenu->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }));

    bool ranDuringCompaction = false;
    // A zero-delay timer that fires proves the window's event loop still runs while the worker is
    // held.
    QTimer::singleShot(0, &window, [&] { ranDuringCompaction = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranDuringCompaction; }));
    ASSERT_NE(window.busy().progress(), nullptr);
    EXPECT_TRUE(window.busy().progress()->isVisible());
    EXPECT_EQ(window.busy().progress()->windowTitle(), QStringLiteral("正在压缩数据库,请等待..."));
    EXPECT_FALSE(window.MainMenu1->isEnabled());
    EXPECT_EQ(window.library(), nullptr);
    window.close();
    EXPECT_TRUE(window.isVisible());
    // endedWith still at -1 shows the refused close did not end the program.
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(dialogs->calls.empty());

    release = true;
    ASSERT_TRUE(workDone());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.MainMenu1->isEnabled());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("数据库压缩修复成功!!")});
    ASSERT_NE(window.library(), nullptr);
    EXPECT_EQ(window.MaxNodeID(), 8);
}

TEST_F(CompressCommandTest, FailureIsReportedAndTheLibraryLeftAsItWas) {
    TForm1 &window = openWindow();
    // A directory placed under the compaction temporary path makes the copy fail.
    ASSERT_TRUE(QDir().mkpath(compactionTempPath(folder.libraryPath()) + QStringLiteral("/blocked")));
    window.FormDestroy(); // flush the write-ahead log so the file can be compared
    // The window is destroyed before reading, so before is taken from the closed file rather than
    // one in use.
    form.reset();
    const QByteArray before = folder.readFile(folder.libraryPath());
    TForm1 &reopened = openWindow();

    reopened.CompressDataMenu->trigger();
    ASSERT_TRUE(workDone());

    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].startsWith(QStringLiteral("数据库压缩修复失败！！\n\n")));
    EXPECT_GT(dialogs->messages()[0].size(), QStringLiteral("数据库压缩修复失败！！\n\n").size());
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    ASSERT_NE(reopened.library(), nullptr);
    EXPECT_EQ(reopened.MaxNodeID(), 8);
    reopened.FormDestroy();
    // After the failed compaction and a second close, the library file must be byte-for-byte
    // unchanged.
    EXPECT_EQ(folder.readFile(folder.libraryPath()), before);
}

} // namespace
