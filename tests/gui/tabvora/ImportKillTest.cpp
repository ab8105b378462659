#include "LibraryBuilder.h"
#include "MainWindowFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

QByteArray pictureBytes(int index) {
    QByteArray bytes("\xff\xd8\xff\xe0", 4);
    const QByteArray pattern = QByteArray::number(index) + '|';
    while (bytes.size() < 60000)
        bytes += pattern;
    return bytes;
}

// A real import in a child process, killed part-way: the library stays sound, and every picture
// written before the kill is whole and in the tree at the next start.
TEST(ImportKillTest, KilledImportLeavesASoundLibrary) {
    TempProgramFolder folder;
    LibraryBuilder(folder.libraryPath()).folder(0, QStringLiteral("Target"));
    QTemporaryDir sources;
    for (int i = 0; i < 400; ++i)
        folder.writeFile(sources.filePath(QStringLiteral("Scores/Part%1/p%2.jpg").arg(i / 100).arg(i)),
                         pictureBytes(i));

    QProcess child;
    child.start(QStringLiteral(IMPORT_CHILD), {sources.filePath(QStringLiteral("Scores"))});
    ASSERT_TRUE(child.waitForStarted());
    int entries = 0;
    while (entries < 40 && child.state() == QProcess::Running) {
        child.waitForReadyRead(30000);
        while (child.canReadLine())
            if (child.readLine().startsWith("entry"))
                ++entries;
    }
    ASSERT_GE(entries, 40) << "the import ended before it could be killed";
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
    EXPECT_GE(stored, 35);
    db::Statement rows = library.connection().prepare("SELECT count(*) FROM PData");
    rows.step();

    ScriptedDialogsScope dialogs;
    TForm1 window;
    int shown = 0;
    for (QTreeWidgetItemIterator it(window.TreeView1); *it; ++it)
        ++shown;
    EXPECT_EQ(shown, rows.integer(0));
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
