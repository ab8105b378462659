#include "LibraryBackup.h"

#include "Compaction.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "LibrarySession.h"
#include "RawLibraryReader.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

const QByteArray otherKey = "the library's own key";

class LibraryBackupTest : public ::testing::Test {
protected:
    LibraryBackupTest() {
        {
            LibraryBuilder library(folder.libraryPath());
            const int songs = library.folder(0, QStringLiteral("Songs"));
            for (int i = 0; i < 12; ++i)
                library.picture(songs, QStringLiteral("p%1").arg(i), QStringLiteral(".jpg"),
                                QByteArray(300000, char('a' + i)));
        }
        // Kept with a key of its own, as a library with a program password is.
        rekeyLibraryFile(folder.libraryPath(), libraryPassword(), otherKey, {});
    }

    void addRow(const char *name) const {
        db::Connection library = openLibrary(folder.libraryPath(), otherKey);
        library.prepare("INSERT INTO PData(FName, Ext, Pic, Folder, Note) VALUES(?1, '.jpg', x'ffd8', 0, '')")
            .bind(1, QLatin1String(name))
            .run();
    }

    QString copyPath() const { return folder.file(QStringLiteral("copies/备份.pdb")); }

    TempProgramFolder folder;
};

// Whether a writer waits for the backup's read to end: it holds the lock that keeps new readers
// out, so a reader that does not wait is turned away.
bool writerWaits(const QString &path, const QByteArray &key) {
    return rawRowsWithKey(path, key, "SELECT count(*) FROM sqlite_master").empty();
}

struct WriterCase {
    const char *name;
    BackupPace pace;
    int copiedRows;   // the moment the copy holds
    bool startsAgain; // whether the copy went back to the start
};

class BackupWhileWrittenTest : public LibraryBackupTest, public ::testing::WithParamInterface<WriterCase> {};

// A writer commits while the copy is under way. Within the read's hold its commit waits, and the
// copy holds the library as the moment its read began saw it; when the read lets go, the writer
// goes first and the copy starts again with the row. Either copy opens with the library's key
// only and is sound; what a killed backup left under the copy's name goes.
TEST_P(BackupWhileWrittenTest, HoldsOneMomentOfTheLibrary) {
    QDir().mkpath(folder.file(QStringLiteral("copies")));
    folder.writeFile(unfinishedBackupPath(copyPath()), "left by a killed backup");
    std::future<void> writer;
    qint64 lastRemaining = -1;
    bool wentBack = false;
    ASSERT_TRUE(backupLibrary(
        folder.libraryPath(), otherKey, copyPath(),
        [&](qint64 remaining, qint64 total) {
            EXPECT_LE(remaining, total);
            wentBack = wentBack || (lastRemaining > 0 && remaining >= lastRemaining);
            lastRemaining = remaining;
            if (!writer.valid()) {
                writer = std::async(std::launch::async, [&] { addRow("written meanwhile"); });
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return writerWaits(folder.libraryPath(), otherKey); }, 20000));
            }
            return true;
        },
        GetParam().pace));
    writer.get();

    EXPECT_EQ(lastRemaining, 0);
    EXPECT_EQ(wentBack, GetParam().startsAgain);
    EXPECT_EQ(integrityWithKey(copyPath(), otherKey), "ok");
    EXPECT_EQ(rowsWithKey(copyPath(), otherKey), GetParam().copiedRows);
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), otherKey), 14);
    EXPECT_EQ(rowsWithKey(copyPath(), libraryPassword()), -1);
    EXPECT_EQ(rawRowsWithKey(copyPath(), otherKey, "SELECT Pic FROM PData WHERE FName = 'p7'"),
              (std::vector<std::vector<QByteArray>>{{QByteArray(300000, 'h')}}));
    EXPECT_FALSE(QFileInfo::exists(unfinishedBackupPath(copyPath())));
}

INSTANTIATE_TEST_SUITE_P(Writers, BackupWhileWrittenTest,
                         ::testing::Values(WriterCase{"WaitsForTheCopy", {64 * 1024, 600000}, 13, false},
                                           WriterCase{"GoesFirst", {64 * 1024, 0}, 14, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A cancel while the file is copied or while the copy is checked leaves nothing behind.
TEST_F(LibraryBackupTest, ACancelLeavesNothing) {
    const QString copy = folder.file(QStringLiteral("copy.pdb"));
    // Cancelled at the first piece, and after the check (the second call with nothing to copy).
    for (const int zeros : {0, 2}) {
        int seen = 0;
        EXPECT_FALSE(backupLibrary(
            folder.libraryPath(), otherKey, copy,
            [&](qint64 remaining, qint64) { return zeros != 0 && !(remaining == 0 && ++seen == zeros); },
            {64 * 1024, 250}))
            << zeros;
        EXPECT_EQ(seen, zeros);
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(QFileInfo::exists(unfinishedBackupPath(copy)));
    }
    EXPECT_THROW(backupLibrary(folder.libraryPath(), otherKey, folder.libraryPath()), std::runtime_error);
    // A folder that is not there: told, and nothing is left.
    EXPECT_THROW(backupLibrary(folder.libraryPath(), otherKey, folder.file(QStringLiteral("none/copy.pdb"))),
                 std::runtime_error);
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), otherKey), 13);
}

TEST_F(LibraryBackupTest, RestoreReplacesTheLibraryAndKeepsTheOldOne) {
    const QString copy = folder.file(QStringLiteral("copy.pdb"));
    ASSERT_TRUE(backupLibrary(folder.libraryPath(), otherKey, copy));
    addRow("after the copy");
    restoreLibraryFile(folder.libraryPath(), otherKey, copy);

    EXPECT_EQ(rowsWithKey(folder.libraryPath(), otherKey), 13);
    EXPECT_EQ(integrityWithKey(folder.libraryPath(), otherKey), "ok");
    EXPECT_EQ(rowsWithKey(previousLibraryPath(folder.libraryPath()), otherKey), 14);
    EXPECT_EQ(QFileInfo(previousLibraryPath(folder.libraryPath())).fileName(), QStringLiteral("PicData.bak"));
    EXPECT_FALSE(QFileInfo::exists(compactionTempPath(folder.libraryPath())));
    EXPECT_EQ(rowsWithKey(copy, otherKey), 13);
}

// What is no copy of this library is refused before anything changes.
TEST_F(LibraryBackupTest, RestoreRefusesWhatIsNoCopy) {
    const QString text = folder.file(QStringLiteral("notes.txt"));
    folder.writeFile(text, "just some text");
    const QString sharedKey = folder.file(QStringLiteral("shared.pdb"));
    createLibraryFile(sharedKey);
    const QString plain = folder.file(QStringLiteral("plain.db"));
    db::Connection::open(plain, {}, db::OpenMode::CreateIfMissing).exec("CREATE TABLE Other(x)");
    const QString noPassW = folder.file(QStringLiteral("nopassw.pdb"));
    ASSERT_TRUE(backupLibrary(folder.libraryPath(), otherKey, noPassW));
    db::Connection::open(noPassW, otherKey).exec("DROP TABLE PassW");
    // A whole copy still under the name a backup writes it under is no finished backup.
    const QString unfinished = unfinishedBackupPath(folder.file(QStringLiteral("whole.pdb")));
    ASSERT_TRUE(backupLibrary(folder.libraryPath(), otherKey, unfinished));
    const QString damaged = folder.file(QStringLiteral("damaged.pdb"));
    ASSERT_TRUE(backupLibrary(folder.libraryPath(), otherKey, damaged));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write(QByteArray(4096, '\0'));
    }

    for (const QString &path :
         {text, sharedKey, plain, noPassW, unfinished, damaged, folder.file(QStringLiteral("missing"))}) {
        EXPECT_THROW(restoreLibraryFile(folder.libraryPath(), otherKey, path), std::runtime_error)
            << path.toStdString();
        EXPECT_EQ(rowsWithKey(folder.libraryPath(), otherKey), 13);
        EXPECT_FALSE(QFileInfo::exists(previousLibraryPath(folder.libraryPath())));
        EXPECT_FALSE(QFileInfo::exists(compactionTempPath(folder.libraryPath())));
    }
}

struct KillPoint {
    const char *step;
    bool restored; // which library the kill leaves
};

class RestoreKillTest : public ::testing::TestWithParam<KillPoint> {};

// A restore killed at each of its steps leaves one of the two libraries whole; the next open
// clears what the restore left beside it.
TEST_P(RestoreKillTest, LeavesEitherLibraryWhole) {
    TempProgramFolder folder;
    {
        LibraryBuilder library(folder.libraryPath());
        for (int i = 0; i < 8; ++i)
            library.picture(0, QStringLiteral("p%1").arg(i), QStringLiteral(".jpg"),
                            QByteArray(400000, char('a' + i)));
    }
    const QString copy = folder.file(QStringLiteral("copy.pdb"));
    ASSERT_TRUE(backupLibrary(folder.libraryPath(), libraryPassword(), copy));
    LibraryBuilder(folder.libraryPath()).picture(0, QStringLiteral("later"), QStringLiteral(".jpg"), "jpeg");

    QProcess child;
    child.start(QStringLiteral(RESTORE_CHILD), {folder.libraryPath(), copy, QLatin1String(GetParam().step)});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();

    LibrarySession session;
    session.open(folder.libraryPath());
    EXPECT_EQ(integrityWithKey(folder.libraryPath(), libraryPassword()), "ok");
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword()), GetParam().restored ? 8 : 9);
    for (const char *suffix : {"", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(compactionTempPath(folder.libraryPath()) + QLatin1String(suffix)));
}

INSTANTIATE_TEST_SUITE_P(Steps, RestoreKillTest,
                         ::testing::Values(KillPoint{"checked", false}, KillPoint{"copying", false},
                                           KillPoint{"copied", false}, KillPoint{"checkedCopy", false},
                                           KillPoint{"kept", false}, KillPoint{"replaced", true}),
                         [](const auto &info) { return std::string(info.param.step); });

} // namespace
