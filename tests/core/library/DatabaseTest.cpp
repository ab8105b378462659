/*
 * Checks db::Connection, db::Statement and db::Transaction against the encrypted library and the
 * plain catalogue file. Blobs, NULLs and bound text must round-trip, and failures must arrive as
 * db::Error carrying the engine's message. A full disk gets its own message, and libraries that
 * cannot be opened are refused without being changed. errorOf turns an action into the message of
 * the db::Error it throws, or "no error", so that expectations can test the text.
 */
#include "Database.h"
#include "LibraryFiles.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Only db::Error is caught, so any other exception still fails the test.
std::string errorOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const db::Error &error) {
        return error.what();
    }
    return "no error";
}

TEST(DatabaseTest, BlobsRoundTripByteForByte) {
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
    QByteArray everyByte;
    // 76 800 bytes run through every byte value 300 times. Together with a lone NUL and 3 MiB of
    // 0xff, they catch truncation at a NUL and loss in large blobs.
    for (int i = 0; i < 256 * 300; ++i)
        everyByte.append(static_cast<char>(i % 256));
    const QByteArray cases[] = {everyByte, QByteArray(1, '\0'), QByteArray(3 << 20, '\xff')};
    for (const QByteArray &bytes : cases) {
        library.prepare("INSERT INTO PData(FName, Pic) VALUES('b', ?1)").bindBlob(1, bytes).run();
        db::Statement read = library.prepare("SELECT Pic FROM PData WHERE ID = ?1");
        read.bind(1, library.lastInsertRowId());
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.blob(0), bytes);
    }
}

TEST(DatabaseTest, NullReadsAsZeroOrEmpty) {
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
    db::Statement read = library.prepare("SELECT NULL, NULL, NULL");
    ASSERT_TRUE(read.step());
    EXPECT_TRUE(read.isNull(0));
    // A NULL reads as 0, false, an empty string or an empty blob, depending on the accessor used.
    EXPECT_EQ(read.integer(0), 0);
    EXPECT_FALSE(read.boolean(0));
    EXPECT_TRUE(read.text(1).isEmpty());
    EXPECT_TRUE(read.blob(2).isEmpty());
}

TEST(DatabaseTest, TextIsBoundNotSpliced) {
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
    // Quotes and SQL text in the name come back verbatim only because the name is bound as a
    // parameter rather than pasted into the statement.
    const QString name = QStringLiteral("他说\"你好\" ' ); DROP TABLE PData; --");
    library.prepare("INSERT INTO PData(FName) VALUES(?1)").bind(1, name).run();
    db::Statement read = library.prepare("SELECT FName FROM PData");
    ASSERT_TRUE(read.step());
    // The lookup by "fname" finds the column FName, so column names match without case.
    EXPECT_EQ(read.text(read.columnIndex("fname")), name);
}

TEST(DatabaseTest, FailuresCarryTheEnginesMessage) {
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
    EXPECT_THAT(errorOf([&] { library.prepare("SELECT * FROM Missing"); }),
                HasSubstr("no such table: Missing"));
    EXPECT_THAT(
        errorOf([&] { library.exec("INSERT INTO PData(ID) VALUES(1); INSERT INTO PData(ID) VALUES(1);"); }),
        HasSubstr("UNIQUE constraint failed"));
}

// A full disk is said in Chinese, naming the folder that needs room; the engine's limit on the file's
// pages stands in for it, failing a write with the same code (SQLITE_FULL).
TEST(DatabaseTest, AFullDiskIsSaidWithItsFolder) {
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
    db::Statement pages = library.prepare("PRAGMA page_count");
    ASSERT_TRUE(pages.step());
    // Capping the page count at its current value makes any growth fail with SQLITE_FULL, just as
    // a full disk would.
    const QByteArray limit = "PRAGMA max_page_count = " + QByteArray::number(pages.integer(0)) + ";";
    library.exec(limit.constData());
    const QString folderShown = QDir::toNativeSeparators(QFileInfo(folder.libraryPath()).absolutePath());
    // A bound blob and a zeroblob inserted through exec take different paths, and both must
    // produce the message.
    const std::function<void()> writes[] = {
        [&] {
            library.prepare("INSERT INTO PData(FName, Pic) VALUES('big', ?1)")
                .bindBlob(1, QByteArray(1 << 20, 'x'))
                .run();
        },
        [&] { library.exec("INSERT INTO PData(FName, Pic) VALUES('big', zeroblob(1048576));"); },
    };
    for (const auto &write : writes) {
        try {
            write();
            ADD_FAILURE() << "the write went through";
        } catch (const db::Error &error) {
            // Masking with 0xff reduces an extended result code to its primary code.
            EXPECT_EQ(error.code() & 0xff, SQLITE_FULL);
            const QString said = QString::fromUtf8(error.what());
            EXPECT_TRUE(said.contains(QStringLiteral("磁盘已满"))) << error.what();
            EXPECT_TRUE(said.contains(folderShown)) << error.what();
        }
    }
}

TEST(DatabaseTest, TransactionRollsBackUnlessCommitted) {
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
    {
        db::Transaction transaction(library);
        // There is no commit, so leaving the block rolls the insert back.
        library.exec("INSERT INTO PData(FName) VALUES('lost')");
    }
    db::Statement count = library.prepare("SELECT count(*) FROM PData");
    count.step();
    EXPECT_EQ(count.integer(0), 0);
}

TEST(DatabaseTest, LibraryIsEncrypted) {
    TempProgramFolder folder;
    {
        db::Connection library = openLibrary(folder.libraryPath());
        library.exec("INSERT INTO PData(FName, Note) VALUES('secret score', 'secret note')");
    }
    // Neither the row text nor the standard SQLite header may appear in the file.
    EXPECT_FALSE(folder.readFile(folder.libraryPath()).contains("secret"));
    EXPECT_FALSE(folder.readFile(folder.libraryPath()).startsWith("SQLite format 3"));
}

// A library that cannot be opened is refused and left exactly as it was.
struct RefusedLibrary {
    const char *name;
    QByteArray bytes; // empty: no file at all
    // A non-null key asks for a library created with "another key"; the key's own value is never
    // used.
    QByteArray key;
};

// Names the case in test output.
void PrintTo(const RefusedLibrary &library, std::ostream *out) {
    *out << library.name;
}

class RefusedLibraryTest : public ::testing::TestWithParam<RefusedLibrary> {};

TEST_P(RefusedLibraryTest, IsRefusedAndLeftUntouched) {
    TempProgramFolder folder(false);
    const RefusedLibrary &library = GetParam();
    if (!library.bytes.isEmpty())
        folder.writeFile(folder.libraryPath(), library.bytes);
    else if (!library.key.isNull()) {
        // An encrypted library made with another key.
        db::Connection other =
            db::Connection::open(folder.libraryPath(), "another key", db::OpenMode::CreateIfMissing);
        other.exec("CREATE TABLE PData(ID INTEGER PRIMARY KEY)");
    }
    // Existence and bytes are captured before the open, so the test can show a refused open
    // creates, changes and deletes nothing.
    const bool existed = QFileInfo::exists(folder.libraryPath());
    const QByteArray before = folder.readFile(folder.libraryPath());

    const std::string message = errorOf([&] { openLibrary(folder.libraryPath()); });
    EXPECT_NE(message, "no error");
    EXPECT_EQ(QFileInfo::exists(folder.libraryPath()), existed);
    EXPECT_EQ(folder.readFile(folder.libraryPath()), before);
}

INSTANTIATE_TEST_SUITE_P(Libraries, RefusedLibraryTest,
                         ::testing::Values(RefusedLibrary{"Missing", {}, {}},
                                           RefusedLibrary{"TextFile", "this is not a database\n", {}},
                                           RefusedLibrary{"WrongKey", {}, "k"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DatabaseTest, EncryptedFileIsRefusedWithoutTheKey) {
    TempProgramFolder folder;
    // An empty key cannot read the encrypted library that the folder holds.
    EXPECT_THAT(errorOf([&] { db::Connection::open(folder.libraryPath(), {}); }),
                HasSubstr("file is encrypted or is not a database"));
}

TEST(DatabaseTest, LibraryPasswordComesFromTheEnvironment) {
    // Without the environment variable a built-in default is used. Setting the variable replaces
    // it, and it is unset afterwards so later tests see the default.
    EXPECT_EQ(libraryPassword(), QByteArray("wrbco.ne"));
    qputenv("TABVORA_LIBRARY_PASSWORD", "from settings");
    EXPECT_EQ(libraryPassword(), QByteArray("from settings"));
    qunsetenv("TABVORA_LIBRARY_PASSWORD");
}

TEST(DatabaseTest, DatabaseFilesAreNeverOverwritten) {
    TempProgramFolder folder(false);
    folder.writeFile(folder.libraryPath(), "keep");
    folder.writeFile(QLatin1String(catalogueFileName), "keep too");
    // Both creators return false when the file already exists and leave its bytes alone.
    EXPECT_FALSE(createLibraryFile(folder.libraryPath()));
    EXPECT_FALSE(createCatalogueFile(folder.file(QLatin1String(catalogueFileName))));
    EXPECT_EQ(folder.readFile(folder.libraryPath()), QByteArray("keep"));
    EXPECT_EQ(folder.readFile(QLatin1String(catalogueFileName)), QByteArray("keep too"));
}

TEST(DatabaseTest, CatalogueIsAPlainFileWithItsTables) {
    TempProgramFolder folder;
    const QString path = folder.file(QLatin1String(catalogueFileName));
    EXPECT_TRUE(folder.readFile(path).startsWith("SQLite format 3"));
    db::Connection catalogue = openCatalogue(path);
    // prepare throws on a missing table or column, so preparing these selects checks that the
    // catalogue's tables exist.
    catalogue.prepare("SELECT \"歌名\", \"扩展名\", \"地址\" FROM gtpdonw");
    catalogue.prepare("SELECT \"名称\", \"分类\", \"备注\", \"扩展名\", blobMedia FROM Office");
}

} // namespace
