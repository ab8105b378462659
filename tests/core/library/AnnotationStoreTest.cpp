/*
 * Checks how a picture's drawn marks are kept in the encrypted library's Annotations table, keyed
 * by node ID beside PData. Each test starts from a fixture library holding one folder, two
 * pictures in that folder and one picture at the root. It writes layers built by strokes through
 * writeLayer, then compares what readLayer and annotatedNodes return with the raw rows the engine
 * hands back. Later tests carry the rows through deletion, compaction, rekeying, backup and a
 * child process killed mid-write, and expect the table and its deleting trigger to survive each.
 */
#include "AnnotationStore.h"

#include "Compaction.h"
#include "LibraryBackup.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "LibrarySession.h"
#include "RawLibraryReader.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

using namespace annotations;

namespace {

// Builds a layer of count marks, each 3 wide with 40 points, laid out in rows of 100 marks set 20
// units apart. For example, mark 123 at point 5 sits at x = offset + 230 + 5 and y = 20 + 5.
// Different counts or offsets give different encodings, so a test can tell which write is stored.
Layer strokes(int count, double offset = 0) {
    Layer layer;
    for (int index = 0; index < count; ++index) {
        Mark mark;
        mark.width = 3;
        for (int point = 0; point < 40; ++point)
            mark.points.emplace_back(offset + index % 100 * 10 + point, index / 100 * 20 + point % 7);
        layer.marks.push_back(std::move(mark));
    }
    return layer;
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison against it fails rather than
    // throws.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Annotations rows as the engine itself hands them out: node ID and data.
std::vector<std::vector<QByteArray>> rawAnnotations(const QString &path, const QByteArray &key) {
    return rawRowsWithKey(path, key, "SELECT NodeID, Data FROM Annotations ORDER BY NodeID");
}

// Puts expected rows in the shape rawAnnotations returns, with the ID as its decimal text followed
// by the data: {7, d} becomes {"7", d}.
std::vector<std::vector<QByteArray>> rowsOf(std::initializer_list<std::pair<int, QByteArray>> rows) {
    std::vector<std::vector<QByteArray>> all;
    for (const auto &[id, data] : rows)
        all.push_back({QByteArray::number(id), data});
    return all;
}

// Creation order makes the IDs ascend songs, pictures[0], pictures[1], outside, and later
// expectations on ID order and on the PData column rely on it.
class AnnotationStoreTest : public ::testing::Test {
protected:
    AnnotationStoreTest() {
        LibraryBuilder library(folder.libraryPath());
        songs = library.folder(0, QStringLiteral("Songs"));
        for (const char *name : {"Autumn Leaves", "Blue Bossa"})
            pictures.push_back(library.picture(songs, QLatin1String(name), QStringLiteral(".jpg"), "jpeg"));
        outside = library.picture(0, QStringLiteral("Cantaloupe"), QStringLiteral(".png"), "png bytes");
    }

    QString path() const { return folder.libraryPath(); }

    TempProgramFolder folder;
    int songs = 0;
    std::vector<int> pictures;
    int outside = 0;
};

// A library made before annotations gains the table and its trigger at its first open; an open
// once they are there writes nothing.
TEST_F(AnnotationStoreTest, OldLibrariesGainTheTableAndLaterOpensWriteNothing) {
    TempProgramFolder old;
    // rowsWithKey gives -1 for a table that is not there and the row count otherwise.
    EXPECT_EQ(rowsWithKey(old.libraryPath(), libraryPassword(), "Annotations"), -1);
    openLibrary(old.libraryPath());
    EXPECT_EQ(rowsWithKey(old.libraryPath(), libraryPassword(), "Annotations"), 0);
    // Exactly one trigger on PData must mention Annotations, since it is what deletes marks along
    // with their picture.
    EXPECT_EQ(rawRowsWithKey(old.libraryPath(), libraryPassword(),
                             "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'PData' "
                             "AND sql LIKE '%Annotations%'")
                  .size(),
              1u);
    // Comparing whole file bytes proves the second open changed nothing at all, not merely that it
    // added no rows.
    const QByteArray before = fileBytes(old.libraryPath());
    openLibrary(old.libraryPath());
    EXPECT_EQ(fileBytes(old.libraryPath()), before);
}

TEST_F(AnnotationStoreTest, ALayerIsStoredBesideThePictureAndAnEmptyOneRemovesIt) {
    db::Connection library = openLibrary(path());
    const Layer layer = strokes(3);
    // Taken before the write, so the stored modification time must fall between this moment and
    // now.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    writeLayer(library, pictures[1], layer);
    // The row holds exactly encodeLayer's bytes under the picture's node ID.
    EXPECT_EQ(rawAnnotations(path(), libraryPassword()), rowsOf({{pictures[1], encodeLayer(layer)}}));
    const StoredLayer stored = readLayer(library, pictures[1]);
    EXPECT_EQ(stored.layer, layer);
    EXPECT_FALSE(stored.damaged);
    EXPECT_GE(stored.modified.toMSecsSinceEpoch(), before);
    EXPECT_LE(stored.modified, QDateTime::currentDateTime());
    // The picture's own bytes are never touched.
    EXPECT_EQ(rawRowsWithKey(path(), libraryPassword(), "SELECT Pic FROM PData ORDER BY ID"),
              (std::vector<std::vector<QByteArray>>{{{}}, {"jpeg"}, {"jpeg"}, {"png bytes"}}));

    writeLayer(library, outside, strokes(1));
    writeLayer(library, pictures[1], strokes(2));
    // annotatedNodes lists IDs in ascending order, and pictures[1] was created before outside, so
    // it comes first.
    EXPECT_EQ(annotatedNodes(library), (std::vector<int>{pictures[1], outside}));
    EXPECT_EQ(readLayer(library, pictures[1]).layer, strokes(2));
    // An empty layer deletes the row rather than storing an empty blob.
    writeLayer(library, pictures[1], {});
    EXPECT_EQ(rawAnnotations(path(), libraryPassword()), rowsOf({{outside, encodeLayer(strokes(1))}}));
    const StoredLayer none = readLayer(library, pictures[1]);
    EXPECT_TRUE(none.layer.marks.empty());
    EXPECT_FALSE(none.damaged);

    // Only a picture takes marks.
    for (const int notAPicture : {songs, 999})
        EXPECT_THROW(writeLayer(library, notAPicture, layer), db::Error) << notAPicture;
    EXPECT_EQ(annotatedNodes(library), std::vector<int>{outside});
}

// A write made inside the caller's transaction is part of it.
TEST_F(AnnotationStoreTest, AWriteJoinsTheCallersTransaction) {
    db::Connection library = openLibrary(path());
    {
        db::Transaction transaction(library);
        writeLayer(library, pictures[0], strokes(1));
        // Inside the transaction, the connection sees its own uncommitted row.
        EXPECT_EQ(annotatedNodes(library), std::vector<int>{pictures[0]});
    }
    // The block ends without a commit, so the transaction rolls back and the file holds no row.
    EXPECT_EQ(rowsWithKey(path(), libraryPassword(), "Annotations"), 0);
}

TEST_F(AnnotationStoreTest, ADamagedRowReadsAsDamagedWithoutMarks) {
    db::Connection library = openLibrary(path());
    writeLayer(library, pictures[0], strokes(2));
    QByteArray cut = encodeLayer(strokes(2));
    // Dropping the last three bytes leaves a blob that no longer decodes.
    cut.chop(3);
    // No WHERE clause is needed, because the table holds only this picture's row.
    library.prepare("UPDATE Annotations SET Data = ?1").bindBlob(1, cut).run();
    const StoredLayer stored = readLayer(library, pictures[0]);
    EXPECT_TRUE(stored.damaged);
    EXPECT_TRUE(stored.layer.marks.empty());
    // Writing the picture's marks again replaces the damaged row.
    writeLayer(library, pictures[0], strokes(1));
    EXPECT_FALSE(readLayer(library, pictures[0]).damaged);
}

// Deleting a score, or a folder holding scores, as the catalogue does, takes their marks with them,
// so that the ID given again to a new picture shows none.
TEST_F(AnnotationStoreTest, DeletingScoresDeletesTheirMarks) {
    LibrarySession session;
    session.open(path());
    for (const int picture : {pictures[0], pictures[1], outside})
        writeLayer(session.connection(), picture, strokes(1));
    // Deletes the root picture through the session, and its marks with it.
    session.deleteSubtree(outside, {});
    EXPECT_EQ(annotatedNodes(session.connection()), (std::vector<int>{pictures[0], pictures[1]}));
    const int next = libraryrows::insertNewPicture(session.connection(), 0, QStringLiteral("New"),
                                                   QStringLiteral(".jpg"), "jpeg", {});
    // The new picture reuses the deleted picture's ID. Had the trigger not removed the old row,
    // the new picture would show marks it never had.
    EXPECT_EQ(next, outside);
    EXPECT_TRUE(readLayer(session.connection(), next).layer.marks.empty());
    // Deleting the folder takes both pictures inside it and their rows, which leaves the table
    // empty.
    session.deleteSubtree(songs, {pictures[1]});
    EXPECT_EQ(rowsWithKey(path(), libraryPassword(), "Annotations"), 0);
}

// Compaction, a change of key and a backup keep every layer byte for byte, with the trigger.
TEST_F(AnnotationStoreTest, CompactionRekeyingAndBackupKeepTheMarks) {
    {
        db::Connection library = openLibrary(path());
        // 2000 marks of 40 points make a large blob that compaction and rekeying must carry whole.
        // Offset 5 keeps outside's single stroke distinct from strokes(1).
        writeLayer(library, pictures[0], strokes(2000));
        writeLayer(library, outside, strokes(1, 5));
    }
    const auto expected =
        rowsOf({{pictures[0], encodeLayer(strokes(2000))}, {outside, encodeLayer(strokes(1, 5))}});
    compactLibraryFile(path());
    EXPECT_EQ(rawAnnotations(path(), libraryPassword()), expected);
    const QByteArray otherKey = "another key";
    // From here on, raw reads need the new key.
    rekeyLibraryFile(path(), libraryPassword(), otherKey, {});
    EXPECT_EQ(rawAnnotations(path(), otherKey), expected);
    EXPECT_EQ(integrityWithKey(path(), otherKey), "ok");

    const QString copy = folder.file(QStringLiteral("copy.pdb"));
    ASSERT_TRUE(backupLibrary(path(), otherKey, copy));
    EXPECT_EQ(rawAnnotations(copy, otherKey), expected);

    db::Connection library = openLibrary(path(), otherKey);
    // Deleting the node row on the reopened, rekeyed file still removes its marks, which shows the
    // trigger outlived compaction and rekeying.
    libraryrows::deleteNodeRow(library, outside);
    EXPECT_EQ(annotatedNodes(library), std::vector<int>{pictures[0]});
}

// A kill while a layer is written loses that write only: the library stays whole and keeps the
// layer stored before it.
class AnnotationKillTest : public AnnotationStoreTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(AnnotationKillTest, LosesOnlyTheWriteUnderWay) {
    {
        db::Connection library = openLibrary(path());
        // 1999 marks are stored and committed first. The child reads them, adds one stroke and
        // kills itself before its write commits.
        writeLayer(library, pictures[0], strokes(1999));
    }
    QProcess child;
    // ANNOTATION_WRITE_CHILD is the helper program's path. It takes the library, the node ID and
    // the step at which to kill itself.
    child.start(QStringLiteral(ANNOTATION_WRITE_CHILD),
                {path(), QString::number(pictures[0]), QLatin1String(GetParam())});
    ASSERT_TRUE(child.waitForFinished(60000));
    // The child ends itself with SIGKILL, so a normal exit means the write completed. In that case
    // its printed line is attached to the failure.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    db::Connection library = openLibrary(path());
    EXPECT_EQ(integrityWithKey(path(), libraryPassword()), "ok");
    // The row still holds the 1999-mark layer, not the child's 2000 marks.
    EXPECT_EQ(rawAnnotations(path(), libraryPassword()), rowsOf({{pictures[0], encodeLayer(strokes(1999))}}));
    // And takes the next write.
    writeLayer(library, pictures[0], strokes(3));
    EXPECT_EQ(rawAnnotations(path(), libraryPassword()), rowsOf({{pictures[0], encodeLayer(strokes(3))}}));
}

// Each step runs as its own test, named after the step.
INSTANTIATE_TEST_SUITE_P(Steps, AnnotationKillTest, ::testing::Values("written", "committing"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
