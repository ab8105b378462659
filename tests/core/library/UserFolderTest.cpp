#include "UserFolder.h"
#include "LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Counts a table's rows with SQLCipher's own API, as any other client would open the file; -1 when
// it does not open or has no such table.
int rowsIn(const QString &path, const QByteArray &key, const char *table) {
    sqlite3 *raw = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        (key.isEmpty() || sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK)) {
        if (!key.isEmpty())
            sqlite3_exec(raw, "PRAGMA cipher_page_size = 16384;", nullptr, nullptr, nullptr);
        sqlite3_stmt *count = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(raw, sql.constData(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(raw);
    return rows;
}

QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UserFolderTest : public ::testing::Test {
protected:
    UserFolderTest() {
        folders.assets = root.filePath(QStringLiteral("share/tabvora/"));
        folders.executables = root.filePath(QStringLiteral("bin/"));
        folders.data = root.filePath(QStringLiteral("home/.local/share/tabvora/"));
        folders.portable = false;
        QDir().mkpath(folders.assets);
        createCatalogueFile(folders.assets + QLatin1String(catalogueFileName));
        // The installed catalogue carries a row the user's copy must keep.
        sqlite3 *raw = nullptr;
        sqlite3_open((folders.assets + QLatin1String(catalogueFileName)).toUtf8().constData(), &raw);
        sqlite3_exec(raw, "INSERT INTO gtpdonw VALUES('a', '.gp5', 'x')", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    QString library() const { return folders.data + QLatin1String(libraryFileName); }
    QString catalogue() const { return folders.data + QLatin1String(catalogueFileName); }

    QTemporaryDir root;
    ProgramFolders folders;
};

TEST_F(UserFolderTest, TheFirstStartMakesTheFolderAnEmptyLibraryAndACopyOfTheCatalogue) {
    prepareUserFolder(folders);
    EXPECT_EQ(rowsIn(library(), libraryPassword(), "PData"), 0);
    EXPECT_EQ(rowsIn(library(), QByteArray(), "PData"), -1) << "the library is encrypted";
    EXPECT_EQ(rowsIn(catalogue(), QByteArray(), "gtpdonw"), 1);
    EXPECT_TRUE(QFileInfo(catalogue()).isWritable());
    // Nothing half made is left beside them.
    EXPECT_EQ(QDir(folders.data).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(UserFolderTest, FilesAlreadyThereAreNeverTouched) {
    QDir().mkpath(folders.data);
    for (const QString &path : {library(), catalogue()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    prepareUserFolder(folders);
    EXPECT_EQ(contentsOf(library()), "the user's own");
    EXPECT_EQ(contentsOf(catalogue()), "the user's own");
}

TEST_F(UserFolderTest, APortableCopyIsLeftAsItIs) {
    folders.portable = true;
    prepareUserFolder(folders);
    EXPECT_FALSE(QFileInfo::exists(folders.data));
}

TEST_F(UserFolderTest, AFolderThatCannotBeMadeIsReportedByName) {
    QDir().mkpath(root.filePath(QStringLiteral("home/.local")));
    QFile blocker(root.filePath(QStringLiteral("home/.local/share")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    blocker.close();
    try {
        prepareUserFolder(folders);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("home/.local/share/tabvora")), -1)
            << error.what();
    }
}

} // namespace
