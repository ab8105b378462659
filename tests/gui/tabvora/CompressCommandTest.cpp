#include "Compaction.h"
#include "Database.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

class CompressCommandTest : public MainWindowFixture {
protected:
    void SetUp() override {
        db::Connection library = openLibrary(folder.libraryPath());
        folder.writeFile(QStringLiteral("p.jpg"), QByteArray(20000, 'x'));
        libraryrows::insertFolderRow(library, 0, {3, QStringLiteral("kept"), {}});
        libraryrows::insertPictureRow(library, 3, {8, QStringLiteral("score"), {}},
                                      folder.file(QStringLiteral("p.jpg")));
    }
};

TEST_F(CompressCommandTest, SuccessIsReportedAndTheLibraryReopened) {
    TForm1 &window = openWindow();
    window.CompressDataMenu->trigger();

    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("数据库压缩修复成功!!")});
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
    ASSERT_NE(window.library(), nullptr);
    EXPECT_EQ(window.MaxNodeID(), 8);
    EXPECT_EQ(window.CountNodes(0), 1);
    EXPECT_EQ(window.CountNodes(1), 1);
}

// The copy runs off the window's thread: the window goes on handling its events meanwhile, and a
// close asked for then is refused, the library staying whole.
TEST_F(CompressCommandTest, TheWindowStaysResponsiveAndOpenWhileCompacting) {
    TForm1 &window = openWindow();
    window.show();
    bool ranDuringCompaction = false;
    QTimer::singleShot(0, &window, [&] {
        ranDuringCompaction = true;
        window.close();
    });
    window.CompressDataMenu->trigger();
    EXPECT_TRUE(ranDuringCompaction);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("数据库压缩修复成功!!")});
    ASSERT_NE(window.library(), nullptr);
    EXPECT_EQ(window.MaxNodeID(), 8);
}

TEST_F(CompressCommandTest, FailureIsReportedAndTheLibraryLeftAsItWas) {
    TForm1 &window = openWindow();
    ASSERT_TRUE(QDir().mkpath(compactionTempPath(folder.libraryPath()) + QStringLiteral("/blocked")));
    window.FormDestroy(); // flush the write-ahead log so the file can be compared
    form.reset();
    const QByteArray before = folder.readFile(folder.libraryPath());
    TForm1 &reopened = openWindow();

    reopened.CompressDataMenu->trigger();

    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].startsWith(QStringLiteral("数据库压缩修复失败！！\n\n")));
    EXPECT_GT(dialogs->messages()[0].size(), QStringLiteral("数据库压缩修复失败！！\n\n").size());
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    ASSERT_NE(reopened.library(), nullptr);
    EXPECT_EQ(reopened.MaxNodeID(), 8);
    reopened.FormDestroy();
    EXPECT_EQ(folder.readFile(folder.libraryPath()), before);
}

} // namespace
