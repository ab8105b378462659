#include "LibraryKey.h"
#include "Compaction.h"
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

namespace {

const QString password = QStringLiteral("Secret");

// A library with rows enough that re-keying it takes a while: 24 pictures of 1 MB.
void fillLibrary(const QString &path) {
    db::Connection library = openLibrary(path);
    db::Transaction transaction(library);
    for (int i = 0; i < 24; ++i)
        library.prepare("INSERT INTO PData(FName, Ext, Pic) VALUES('p', '.jpg', ?1)")
            .bindBlob(1, QByteArray(1 << 20, char('a' + i)))
            .run();
    transaction.commit();
}

// Which key opens the library now: the shared one, the one the password derives from either key
// file, or none.
enum class OpensWith { SharedKey, PasswordKey, Nothing };

OpensWith keyThatOpens(const QString &library) {
    if (rowsWithKey(library, libraryPassword()) == 24)
        return OpensWith::SharedKey;
    for (const QString &file : {keyFilePath(library), pendingKeyFilePath(library)})
        if (const std::optional<KeyDerivation> derivation = readKeyFile(file))
            if (rowsWithKey(library, deriveLibraryKey(password, *derivation)) == 24)
                return OpensWith::PasswordKey;
    return OpensWith::Nothing;
}

struct KillPoint {
    const char *name;
    const char *waitFor; // a file that appears at that point; empty: the child's "done"
    OpensWith expected;
};

void PrintTo(const KillPoint &point, std::ostream *out) {
    *out << point.name;
}

class RekeyKillTest : public ::testing::TestWithParam<KillPoint> {};

// Setting the password in a child process killed at a point of the change: the library opens with
// the old key or the new one, never neither, and the next start settles the key files.
TEST_P(RekeyKillTest, AKilledChangeLeavesALibraryThatOpens) {
    TempProgramFolder folder;
    const QString library = folder.libraryPath();
    fillLibrary(library);

    QProcess child;
    child.start(QStringLiteral(REKEY_CHILD), {library, password});
    ASSERT_TRUE(child.waitForStarted());
    const QString marker = QFileInfo(library).dir().filePath(QLatin1String(GetParam().waitFor));
    const bool reached = QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(1);
            const bool done =
                child.readAllStandardOutput().contains("done") || child.state() != QProcess::Running;
            return *GetParam().waitFor ? QFileInfo::exists(marker) : done;
        },
        60000);
    ASSERT_TRUE(reached) << "the change did not reach " << GetParam().name;
    child.kill(); // SIGKILL
    child.waitForFinished();

    EXPECT_EQ(keyThatOpens(library), GetParam().expected);
    // The next start, with the password typed, opens it and leaves one matching key file or none.
    const std::optional<QByteArray> key = unlockLibrary(library, password);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(rowsWithKey(library, *key), 24);
    EXPECT_FALSE(QFileInfo::exists(pendingKeyFilePath(library)));
    EXPECT_EQ(QFileInfo::exists(keyFilePath(library)), GetParam().expected == OpensWith::PasswordKey);
}

INSTANTIATE_TEST_SUITE_P(
    Points, RekeyKillTest,
    ::testing::Values(KillPoint{"WhileTheKeyIsDerived", "PicData.key.new", OpensWith::SharedKey},
                      KillPoint{"WhileTheCopyIsWritten", "PicData.$$$", OpensWith::SharedKey},
                      KillPoint{"AfterTheChange", "", OpensWith::PasswordKey}),
    [](const auto &info) { return std::string(info.param.name); });

// The states a kill can leave between the library's replacement and its key file's, settled at
// the next start; and a wrong password, which settles nothing.
TEST(LibraryKeyTest, UnlockingSettlesAChangeCutShort) {
    TempProgramFolder folder;
    const QString library = folder.libraryPath();
    fillLibrary(library);
    {
        LibrarySession session;
        session.open(library);
        session.changeProgramPassword(password);
    }
    const QByteArray passwordKey = deriveLibraryKey(password, *readKeyFile(keyFilePath(library)));

    // The library replaced, the key file not yet renamed into place.
    ASSERT_TRUE(QFile::rename(keyFilePath(library), pendingKeyFilePath(library)));
    EXPECT_EQ(unlockLibrary(library, QStringLiteral("wrong")), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(pendingKeyFilePath(library)));
    EXPECT_EQ(unlockLibrary(library, password), passwordKey);
    EXPECT_TRUE(QFileInfo::exists(keyFilePath(library)));
    EXPECT_FALSE(QFileInfo::exists(pendingKeyFilePath(library)));

    // The password taken away: the library back on the shared key, its old key file still there.
    QFile::copy(keyFilePath(library), keyFilePath(library) + QStringLiteral(".kept"));
    {
        LibrarySession session;
        session.open(library, passwordKey);
        session.changeProgramPassword(QString());
    }
    EXPECT_FALSE(libraryNeedsPassword(library));
    ASSERT_TRUE(QFile::rename(keyFilePath(library) + QStringLiteral(".kept"), keyFilePath(library)));
    EXPECT_EQ(unlockLibrary(library, password), libraryPassword());
    EXPECT_FALSE(libraryNeedsPassword(library));
}

// Taking the password away in a child killed once its copy of the library, under the shared key,
// stands whole beside it: the next open removes the copy before anything else, and no file of the
// folder but the library is left, which still needs the password.
TEST(LibraryKeyTest, AKilledPasswordRemovalLeavesNoReadableCopy) {
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        TempProgramFolder folder;
        const QString library = folder.libraryPath();
        const QString copy = compactionTempPath(library);
        fillLibrary(library);
        {
            LibrarySession session;
            session.open(library);
            session.changeProgramPassword(password);
        }
        QProcess child;
        child.start(QStringLiteral(REKEY_CHILD), {library, QString(), password});
        ASSERT_TRUE(child.waitForStarted());
        // The copy written whole: the export committed, its journal gone.
        const auto copyWhole = [&] {
            return QFileInfo(copy).size() >= (24 << 20) &&
                   !QFileInfo::exists(copy + QStringLiteral("-journal"));
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                child.waitForReadyRead(1);
                return copyWhole() || child.state() != QProcess::Running;
            },
            60000));
        child.kill(); // SIGKILL
        child.waitForFinished();
        if (!QFileInfo::exists(copy))
            continue; // the change ended first; try again
        caught = true;
        // Whole unless the kill came while the password was being written into it.
        if (!QFileInfo::exists(copy + QStringLiteral("-journal"))) {
            EXPECT_EQ(rowsWithKey(copy, libraryPassword()), 24)
                << "the copy left is readable before the open";
        }

        LibrarySession session;
        session.lock(library);
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            EXPECT_FALSE(QFileInfo::exists(copy + QLatin1String(suffix))) << suffix;
        ASSERT_TRUE(libraryNeedsPassword(library));
        const std::optional<QByteArray> key = unlockLibrary(library, password);
        ASSERT_TRUE(key.has_value());
        session.open(library, *key);
        EXPECT_EQ(rowsWithKey(library, *key), 24);
        for (const QFileInfo &file : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden))
            EXPECT_EQ(rowsWithKey(file.filePath(), libraryPassword()), -1) << file.fileName().toStdString();
    }
    EXPECT_TRUE(caught) << "no kill landed while the copy stood beside the library";
}

TEST(LibraryKeyTest, ADamagedKeyFileIsReportedByName) {
    TempProgramFolder folder;
    folder.writeFile(keyFilePath(folder.libraryPath()), "tabvora library key 1\nsalt=AAAA\n");
    try {
        unlockLibrary(folder.libraryPath(), password);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(keyFilePath(folder.libraryPath())), -1);
    }
}

} // namespace
