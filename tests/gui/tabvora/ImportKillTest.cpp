#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "WriteBatch.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <set>

namespace {

constexpr int directories = 5;
constexpr int picturesPerDirectory = 100;

QByteArray pictureBytes(int index) {
    QByteArray bytes("\xff\xd8\xff\xe0", 4);
    const QByteArray pattern = QByteArray::number(index) + '|';
    while (bytes.size() < 60000)
        bytes += pattern;
    return bytes;
}

struct KillPoint {
    const char *name;
    // The child stops still once this many entries are in its tree and is killed there (inside a
    // batch); 0: it runs on and is killed wherever it is once killAfter entries were seen, in the
    // middle of a commit as likely as not.
    int pauseAt;
    int killAfter;
};

class ImportKillTest : public ::testing::TestWithParam<KillPoint> {};

// A real import in a child process, killed part-way: the library stays sound, every picture
// committed before the kill is whole, no more than the open batch is lost, and at the next start
// the tree shows exactly the rows the library holds.
TEST_P(ImportKillTest, KilledImportLeavesASoundLibrary) {
    TempProgramFolder folder;
    LibraryBuilder(folder.libraryPath()).folder(0, QStringLiteral("Target"));
    QTemporaryDir sources;
    for (int i = 0; i < directories * picturesPerDirectory; ++i)
        folder.writeFile(
            sources.filePath(QStringLiteral("Scores/Part%1/p%2.jpg").arg(i / picturesPerDirectory).arg(i)),
            pictureBytes(i));

    QProcess child;
    QStringList arguments{sources.filePath(QStringLiteral("Scores"))};
    if (GetParam().pauseAt)
        arguments << QString::number(GetParam().pauseAt);
    child.start(QStringLiteral(IMPORT_CHILD), arguments);
    ASSERT_TRUE(child.waitForStarted());
    int entries = 0;
    bool paused = false;
    auto killNow = [&] { return GetParam().pauseAt ? paused : entries >= GetParam().killAfter; };
    while (!killNow() && child.state() == QProcess::Running) {
        child.waitForReadyRead(30000);
        while (child.canReadLine() && !killNow()) {
            const QByteArray line = child.readLine();
            entries += line.startsWith("entry");
            paused = paused || line.startsWith("paused");
        }
    }
    ASSERT_TRUE(killNow()) << "the import ended before it could be killed";
    child.kill(); // SIGKILL
    child.waitForFinished();

    LibraryBuilder library(folder.libraryPath());
    db::Statement check = library.connection().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));

    db::Statement pictures = library.connection().prepare("SELECT Note, Pic FROM PData WHERE Folder = 0");
    int stored = 0;
    while (pictures.step()) {
        const int index = pictures.text(0).mid(1).chopped(4).toInt();
        EXPECT_EQ(pictures.blob(1), pictureBytes(index)) << pictures.text(0).toStdString();
        ++stored;
    }
    // Of the entries seen, a few are folders; at most one batch of pictures was not committed.
    EXPECT_GE(stored, entries - directories - WriteBatch::filesPerBatch);
    if (GetParam().pauseAt) {
        EXPECT_LE(stored, entries);
    }

    std::set<int> rows;
    db::Statement ids = library.connection().prepare("SELECT ID FROM PData");
    while (ids.step())
        rows.insert(static_cast<int>(ids.integer(0)));
    ScriptedDialogsScope dialogs;
    TForm1 window;
    std::set<int> shown;
    for (QTreeWidgetItemIterator it(window.TreeView1); *it; ++it)
        shown.insert(asNode(*it)->nodeId());
    EXPECT_EQ(shown, rows);
    EXPECT_TRUE(dialogs->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(KillPoints, ImportKillTest,
                         ::testing::Values(KillPoint{"InsideABatch", 150, 0}, KillPoint{"Anywhere", 0, 100}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
