/*
 * Checks compactLibraryFile, which rewrites the library by way of a temporary file whose name
 * compactionTempPath gives. The fixture fills the library with folders and 50 000-byte pictures,
 * then deletes some rows to leave gaps in the IDs and free space in the file. rows() reads every
 * column back as text, including blob lengths, so a before-and-after comparison exposes any lost
 * row, ID or field. Further tests cover a leftover temporary file, a temporary path that cannot be
 * cleared, and a missing library.
 */
#include "Compaction.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class CompactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::Connection library = openLibrary(folder.libraryPath());
        folder.writeFile(QStringLiteral("p.jpg"), QByteArray(50000, 'j'));
        // Gaps in the IDs, which compaction must keep.
        for (int id = 1; id <= 40; ++id) {
            // Every third ID is a folder, and the rest are pictures holding the 50 000-byte file.
            if (id % 3 == 0)
                libraryrows::insertFolderRow(library, 0, {id, QStringLiteral("f%1").arg(id), {}});
            else
                libraryrows::insertPictureRow(library, 0, {id, QStringLiteral("p%1").arg(id), {}},
                                              folder.file(QStringLiteral("p.jpg")));
        }
        // Removes IDs 5, 10, …, 40, leaving 32 rows with 39 as the highest ID.
        library.exec("DELETE FROM PData WHERE ID % 5 = 0 OR ID = 40");
    }

    QStringList rows() const {
        db::Connection library = openLibrary(folder.libraryPath());
        db::Statement read =
            library.prepare("SELECT ID, PID, FName, Ext, length(Pic), Folder, Note FROM PData ORDER BY ID");
        QStringList result;
        while (read.step())
            result << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                          .arg(read.integer(0))
                          .arg(read.integer(1))
                          .arg(read.text(2), read.text(3))
                          .arg(read.integer(4))
                          .arg(read.integer(5))
                          .arg(read.text(6));
        return result;
    }

    TempProgramFolder folder;
};

TEST_F(CompactionTest, KeepsEveryRowAndId) {
    const QStringList before = rows();
    const qint64 sizeBefore = QFileInfo(folder.libraryPath()).size();
    compactLibraryFile(folder.libraryPath());

    EXPECT_EQ(rows(), before);
    // The six deleted pictures freed about 300 000 bytes, so the compacted file must be smaller.
    EXPECT_LT(QFileInfo(folder.libraryPath()).size(), sizeBefore);
    EXPECT_FALSE(QFileInfo::exists(compactionTempPath(folder.libraryPath())));

    // A row added without an ID continues after the highest one ever used.
    db::Connection library = openLibrary(folder.libraryPath());
    library.exec("INSERT INTO PData(FName) VALUES('collected')");
    // The result is 41, not 40: the highest remaining ID is 39, but 40 was used before, and
    // compaction must keep that count.
    EXPECT_EQ(library.lastInsertRowId(), 41);
    db::Statement check = library.prepare("PRAGMA integrity_check");
    check.step();
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
}

TEST_F(CompactionTest, RemovesALeftoverTemporaryFileFirst) {
    folder.writeFile(compactionTempPath(folder.libraryPath()), "left over from a crash");
    const QStringList before = rows();
    compactLibraryFile(folder.libraryPath());
    EXPECT_EQ(rows(), before);
}

TEST_F(CompactionTest, FailureLeavesTheLibraryAsItWas) {
    // A directory in the way of the temporary file cannot be deleted.
    const QString blocked = compactionTempPath(folder.libraryPath());
    // A directory with content at the temporary path cannot be removed, so compaction throws
    // before it touches the library.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    const QByteArray before = folder.readFile(folder.libraryPath());

    EXPECT_THROW(compactLibraryFile(folder.libraryPath()), std::runtime_error);
    EXPECT_EQ(folder.readFile(folder.libraryPath()), before);
}

TEST(CompactionPathTest, ReplacesTheExtension) {
    // A name without an extension gets ".$$$" appended. The dot in "p.d" belongs to a folder name
    // and is not taken as an extension.
    EXPECT_EQ(compactionTempPath(QStringLiteral("/p/PicData.pdb")), QStringLiteral("/p/PicData.$$$"));
    EXPECT_EQ(compactionTempPath(QStringLiteral("/p.d/library")), QStringLiteral("/p.d/library.$$$"));
}

TEST(CompactionMissingTest, MissingLibraryFailsAndCreatesNothing) {
    // The folder is made without a library file, and it must still be empty after the failed
    // compaction.
    TempProgramFolder folder(false);
    EXPECT_THROW(compactLibraryFile(folder.libraryPath()), std::runtime_error);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
