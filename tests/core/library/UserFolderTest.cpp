/*
 * Tests prepareUserFolder, which on a non-portable copy creates the data folder with an encrypted,
 * empty library and a writable copy of the installed catalogue. It never touches files that are
 * already there, does nothing for a portable copy, and puts the folder's path in the error when
 * the folder cannot be made. The fixture places the assets, executables and data folders inside
 * one temporary directory. It seeds the installed catalogue with one row, so the user's copy can
 * be told apart from a fresh, empty one.
 */
#include "UserFolder.h"
#include "LibraryFiles.h"
#include "RawLibraryReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of throwing.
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
        // The row is added with the plain SQLite API after createCatalogueFile has made the table,
        // so a correct copy in the data folder holds exactly 1 row.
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
    // With the library key, PData reads as present and empty. Without a key, rowsWithKey gives -1,
    // which the test takes to mean the file is not plain SQLite.
    EXPECT_EQ(rowsWithKey(library(), libraryPassword(), "PData"), 0);
    EXPECT_EQ(rowsWithKey(library(), QByteArray(), "PData"), -1) << "the library is encrypted";
    EXPECT_EQ(rowsWithKey(catalogue(), QByteArray(), "gtpdonw"), 1);
    EXPECT_TRUE(QFileInfo(catalogue()).isWritable());
    // Nothing half made is left beside them.
    EXPECT_EQ(QDir(folders.data).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(UserFolderTest, FilesAlreadyThereAreNeverTouched) {
    // Both files are made beforehand with bytes that are no database at all. Any rewrite, repair
    // or replacement by prepareUserFolder would change them.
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
    // A portable copy must not even create the data folder.
    EXPECT_FALSE(QFileInfo::exists(folders.data));
}

TEST_F(UserFolderTest, AFolderThatCannotBeMadeIsReportedByName) {
    QDir().mkpath(root.filePath(QStringLiteral("home/.local")));
    // A regular file where the share folder belongs makes creating the data folder below it fail.
    QFile blocker(root.filePath(QStringLiteral("home/.local/share")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    blocker.close();
    try {
        prepareUserFolder(folders);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        // The message is matched on the relative tail of the path, because the temporary root
        // changes from run to run.
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("home/.local/share/tabvora")), -1)
            << error.what();
    }
}

} // namespace
