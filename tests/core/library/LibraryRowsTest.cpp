/*
 * Checks the libraryrows functions that add, delete and count PData rows. A folder row takes its
 * name as its note. A picture row holds the file's bytes, its lower-cased extension and its source
 * path. New IDs are the largest ID plus one. Each test gets a fresh library in a temporary program
 * folder and reads rows back whole through row().
 */
#include "LibraryRows.h"
#include "LibraryFiles.h"
#include "TempProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace libraryrows;

namespace {

class LibraryRowsTest : public ::testing::Test {
protected:
    // Holds every PData column in the order SELECT * returns them. picIsNull is kept apart from
    // Pic because a NULL blob and an empty one read back the same as a QByteArray.
    struct Row {
        int ID, PID;
        QString FName, Ext;
        bool picIsNull;
        QByteArray Pic;
        int Folder;
        bool BMark;
        QString Pass, Note;
    };

    // Reads columns by position, so the fields listed in the return must match the table's column
    // order.
    Row row(int id) {
        db::Statement read = library.prepare("SELECT * FROM PData WHERE ID = ?1");
        read.bind(1, id);
        EXPECT_TRUE(read.step()) << "no row " << id;
        return {int(read.integer(0)), int(read.integer(1)), read.text(2),    read.text(3), read.isNull(4),
                read.blob(4),         int(read.integer(5)), read.boolean(6), read.text(7), read.text(8)};
    }

    QString writePicture(const QString &name, const QByteArray &bytes) {
        folder.writeFile(name, bytes);
        return folder.file(name);
    }

    // Declared before library so the folder exists when library is initialised from its path,
    // since members are initialised in declaration order.
    TempProgramFolder folder;
    db::Connection library = openLibrary(folder.libraryPath());
};

TEST_F(LibraryRowsTest, EmptyLibraryStartsAtOne) {
    // An empty table gives 0, so the first ID handed out is 1.
    EXPECT_EQ(maxNodeId(library), 0);
    EXPECT_EQ(countNodes(library, CountKind::Pictures), 0);
    EXPECT_EQ(countNodes(library, CountKind::Folders), 0);
    insertFolderRow(library, 0, {maxNodeId(library) + 1, QStringLiteral("Songs"), {}});
    EXPECT_EQ(maxNodeId(library), 1);
}

// A folder row has an empty extension, a NULL picture, Folder set to 1 and no mark.
TEST_F(LibraryRowsTest, FolderRowTakesItsNameAsNote) {
    insertFolderRow(library, 0, {7, QStringLiteral("民谣"), {}});
    const Row folderRow = row(7);
    EXPECT_EQ(folderRow.PID, 0);
    EXPECT_EQ(folderRow.FName, QStringLiteral("民谣"));
    EXPECT_EQ(folderRow.Note, QStringLiteral("民谣"));
    EXPECT_TRUE(folderRow.Ext.isEmpty());
    EXPECT_TRUE(folderRow.picIsNull);
    EXPECT_EQ(folderRow.Folder, 1);
    EXPECT_FALSE(folderRow.BMark);
    EXPECT_EQ(folderRow.Pass, QString());
}

TEST_F(LibraryRowsTest, FolderNameWithQuotesIsStoredAsTyped) {
    const QString name = QStringLiteral("The \"Best\" of 'Bach'");
    insertFolderRow(library, 0, {1, name, {}});
    EXPECT_EQ(row(1).FName, name);
    EXPECT_EQ(row(1).Note, name);
}

// A JPEG header plus 100000 patterned bytes checks that the blob is stored unchanged. The ".JPG"
// on disk is stored as ".jpg", and Note keeps the source path.
TEST_F(LibraryRowsTest, PictureRowHoldsTheFileByteForByte) {
    QByteArray bytes("\xff\xd8\xff\xe0", 4);
    for (int i = 0; i < 100000; ++i)
        bytes.append(static_cast<char>((i * 7) % 256));
    const QString path = writePicture(QStringLiteral("scores/Blue Bossa.JPG"), bytes);
    insertFolderRow(library, 0, {1, QStringLiteral("Jazz"), {}});
    insertPictureRow(library, 1, {2, QStringLiteral("Blue Bossa"), {}}, path);

    const Row picture = row(2);
    EXPECT_EQ(picture.PID, 1);
    EXPECT_EQ(picture.FName, QStringLiteral("Blue Bossa"));
    EXPECT_EQ(picture.Ext, QStringLiteral(".jpg"));
    EXPECT_EQ(picture.Pic, bytes);
    EXPECT_EQ(picture.Folder, 0);
    EXPECT_FALSE(picture.BMark);
    EXPECT_EQ(picture.Pass, QString());
    EXPECT_EQ(picture.Note, path);
}

TEST_F(LibraryRowsTest, PictureKeepsTheRecordsIdAfterTheLastRowWasDeleted) {
    const QString path = writePicture(QStringLiteral("a.bmp"), "BM");
    insertPictureRow(library, 0, {1, QStringLiteral("a"), {}}, path);
    insertPictureRow(library, 0, {2, QStringLiteral("b"), {}}, path);
    deleteNodeRow(library, 2);
    // With row 2 deleted the largest ID is 1, so the next ID is 2 again and the new row takes the
    // deleted one's place.
    const int next = maxNodeId(library) + 1;
    EXPECT_EQ(next, 2);
    insertPictureRow(library, 0, {next, QStringLiteral("c"), {}}, path);
    EXPECT_EQ(row(2).FName, QStringLiteral("c"));
}

// The insert chooses the ID itself: the largest + 1, also after the last rows were deleted.
TEST_F(LibraryRowsTest, NewRowsTakeTheNextIdInTheirOwnInsert) {
    EXPECT_EQ(insertNewFolder(library, 0, QStringLiteral("Songs")), 1);
    EXPECT_EQ(
        insertNewPicture(library, 1, QStringLiteral("p"), QStringLiteral(".png"), "png", QStringLiteral("n")),
        2);
    EXPECT_EQ(
        insertNewPicture(library, 1, QStringLiteral("q"), QStringLiteral(".jpg"), "jpg", QStringLiteral("m")),
        3);
    deleteNodeRow(library, 3);
    // Row 3 was deleted, so the largest ID is 2 and the new folder gets 3 again.
    EXPECT_EQ(insertNewFolder(library, 1, QStringLiteral("Inner")), 3);
    const Row folderRow = row(1);
    EXPECT_EQ(folderRow.Folder, 1);
    EXPECT_EQ(folderRow.Note, QStringLiteral("Songs"));
    EXPECT_TRUE(folderRow.picIsNull);
    const Row picture = row(2);
    EXPECT_EQ(picture.PID, 1);
    EXPECT_EQ(picture.Ext, QStringLiteral(".png"));
    EXPECT_EQ(picture.Pic, QByteArray("png"));
    EXPECT_EQ(picture.Note, QStringLiteral("n"));
    EXPECT_EQ(picture.Folder, 0);
    EXPECT_EQ(row(3).FName, QStringLiteral("Inner"));
}

// Two writers (here two connections on two threads, each adding rows as fast as it can, and
// collected scores taking the table's counter) never choose the same ID.
TEST_F(LibraryRowsTest, WritersNeverShareAnId) {
    constexpr int rowsEach = 40;
    std::vector<int> taken[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w] = std::thread([&, w] {
            // Each thread opens its own connection. Both then race for the next ID through
            // separate transactions.
            db::Connection own = openLibrary(folder.libraryPath());
            for (int i = 0; i < rowsEach; ++i) {
                // Mixes the three insert paths: every third step adds a root picture, the other
                // odd steps add folders and the rest add pictures.
                if (i % 3 == 0)
                    taken[w].push_back(insertRootPicture(own, QStringLiteral("c"), QStringLiteral(".jpg"),
                                                         "c", QStringLiteral("曲谱收藏")));
                else if (i % 2)
                    taken[w].push_back(insertNewFolder(own, 0, QStringLiteral("f")));
                else
                    taken[w].push_back(insertNewPicture(own, 0, QStringLiteral("p"), QStringLiteral(".jpg"),
                                                        "p", QStringLiteral("n")));
            }
        });
    for (std::thread &writer : writers)
        writer.join();
    // A set of 80 shows that no two inserts returned the same ID, and a count of 80 rows shows
    // that none was lost.
    std::set<int> ids(taken[0].begin(), taken[0].end());
    ids.insert(taken[1].begin(), taken[1].end());
    EXPECT_EQ(ids.size(), size_t(2 * rowsEach));
    EXPECT_EQ(countNodes(library, CountKind::Pictures) + countNodes(library, CountKind::Folders),
              2 * rowsEach);
}

TEST_F(LibraryRowsTest, UnreadableFileAddsNothing) {
    // The file does not exist, so the insert throws and no row is written, as maxNodeId stays 0
    // shows.
    EXPECT_THROW(insertPictureRow(library, 0, {1, QStringLiteral("gone"), {}},
                                  folder.file(QStringLiteral("gone.jpg"))),
                 std::runtime_error);
    EXPECT_EQ(maxNodeId(library), 0);
}

TEST_F(LibraryRowsTest, DeleteRemovesOneRow) {
    insertFolderRow(library, 0, {1, QStringLiteral("a"), {}});
    insertFolderRow(library, 0, {2, QStringLiteral("b"), {}});
    deleteNodeRow(library, 1);
    // Deleting an ID that does not exist is not an error and leaves the other rows alone.
    deleteNodeRow(library, 99);
    EXPECT_EQ(countNodes(library, CountKind::Folders), 1);
    EXPECT_EQ(row(2).FName, QStringLiteral("b"));
}

TEST_F(LibraryRowsTest, CountsTellFoldersIncludingLockedOnesFromPictures) {
    const QString path = writePicture(QStringLiteral("p.jpg"), "x");
    insertFolderRow(library, 0, {1, QStringLiteral("open"), {}});
    insertFolderRow(library, 0, {2, QStringLiteral("locked"), {}});
    // A folder with Folder set to 2 is still counted among the folders.
    library.exec("UPDATE PData SET Folder = 2 WHERE ID = 2");
    for (int id = 3; id <= 5; ++id)
        insertPictureRow(library, 1, {id, QStringLiteral("p%1").arg(id), {}}, path);
    EXPECT_EQ(countNodes(library, CountKind::Folders), 2);
    EXPECT_EQ(countNodes(library, CountKind::Pictures), 3);
}

TEST_F(LibraryRowsTest, RowsThatSetOnlyThePictureColumnsAreRootPictures) {
    // Only the picture columns are given, so PID, Folder and BMark take the table's defaults of 0,
    // 0 and false.
    library.prepare("INSERT INTO PData(Pic, FName, Ext, Note) VALUES(?1, 'x', '.gif', '曲谱收藏')")
        .bindBlob(1, "GIF89a")
        .run();
    const Row collected = row(int(library.lastInsertRowId()));
    EXPECT_EQ(collected.PID, 0);
    EXPECT_EQ(collected.Folder, 0);
    EXPECT_FALSE(collected.BMark);
    EXPECT_EQ(countNodes(library, CountKind::Pictures), 1);
}

TEST(LowerCaseExtensionTest, TakesTheLastExtensionWithItsDot) {
    // Only the last extension counts, in lower case with its dot. A dot in a directory name is
    // ignored, and a trailing dot alone gives ".".
    const std::pair<const char *, const char *> cases[] = {{"/a/b/Score.JPG", ".jpg"},
                                                           {"x.Bmp", ".bmp"},
                                                           {"archive.tar.GZ", ".gz"},
                                                           {"/dir.d/noext", ""},
                                                           {"a.", "."}};
    for (const auto &[path, extension] : cases)
        EXPECT_EQ(lowerCaseExtension(QString::fromUtf8(path)), QString::fromUtf8(extension)) << path;
}

} // namespace
