/*
 * Tests the set-list functions on a library built for each test: a "Songs" folder holding three
 * pictures. Lists are made, renamed and deleted, and long names are cut. Entries keep their order,
 * may repeat and accept only existing pictures. Deleting a picture or a folder's subtree takes its
 * entries out of every list. An old library gains the set-list tables when openLibrary opens it,
 * and compaction and a change of key keep the tables, the entries and the trigger.
 */
#include "SetLists.h"

#include "Compaction.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "RawLibraryReader.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps only the node IDs, in list order.
std::vector<int> idsOf(const std::vector<setlists::Entry> &entries) {
    std::vector<int> ids;
    for (const setlists::Entry &entry : entries)
        ids.push_back(entry.nodeId);
    return ids;
}

class SetListsTest : public ::testing::Test {
protected:
    // Builds the library before each test. songs holds the folder's ID, and pictures holds the
    // three picture IDs in the order the names are listed.
    SetListsTest() {
        LibraryBuilder library(folder.libraryPath());
        songs = library.folder(0, QStringLiteral("Songs"));
        for (const char *name : {"Autumn Leaves", "Blue Bossa", "Cantaloupe"})
            pictures.push_back(library.picture(songs, QLatin1String(name), QStringLiteral(".jpg"), "jpeg"));
    }

    TempProgramFolder folder;
    int songs = 0;
    std::vector<int> pictures;
};

TEST_F(SetListsTest, ListsAreMadeRenamedAndDeleted) {
    db::Connection library = openLibrary(folder.libraryPath());
    const int friday = setlists::createList(library, QStringLiteral("周五演出"));
    // Forty U+8C31 characters; readLists gives back the first 25.
    const int longName = setlists::createList(library, QString(40, QChar(0x8C31))); // 80 bytes
    setlists::renameList(library, friday, QStringLiteral("周六演出"));
    // The lists come back in the order they were made here: the renamed one first, then the long
    // name.
    const std::vector<setlists::SetList> lists = setlists::readLists(library);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].name, QStringLiteral("周六演出"));
    EXPECT_EQ(lists[1].name, QString(25, QChar(0x8C31)));

    setlists::appendEntries(library, longName, pictures);
    setlists::deleteList(library, longName);
    EXPECT_EQ(setlists::readLists(library).size(), 1u);
    // The entries went with their list.
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword(), "SetListEntries"), 0);
    // Every call on a list that no longer exists throws db::Error.
    EXPECT_THROW(setlists::renameList(library, longName, QStringLiteral("x")), db::Error);
    EXPECT_THROW(setlists::deleteList(library, longName), db::Error);
    EXPECT_THROW(setlists::appendEntries(library, longName, pictures), db::Error);
}

TEST_F(SetListsTest, EntriesKeepTheirOrderAndTakePicturesOnly) {
    db::Connection library = openLibrary(folder.libraryPath());
    const int list = setlists::createList(library, QStringLiteral("Set"));
    // A folder and a missing ID are passed over; a score may come twice.
    EXPECT_EQ(setlists::appendEntries(library, list, {pictures[2], songs, 999, pictures[0]}), 2);
    // The same picture may be added again, so it ends up in the list twice.
    EXPECT_EQ(setlists::appendEntries(library, list, {pictures[2]}), 1);
    EXPECT_EQ(idsOf(setlists::readEntries(library, list)),
              (std::vector<int>{pictures[2], pictures[0], pictures[2]}));
    EXPECT_EQ(setlists::readEntries(library, list)[1].name, QStringLiteral("Autumn Leaves"));

    // storeEntries replaces the whole list with the IDs given, in their order.
    setlists::storeEntries(library, list, {pictures[0], pictures[1], pictures[2]});
    EXPECT_EQ(idsOf(setlists::readEntries(library, list)), pictures);
    setlists::storeEntries(library, list, {pictures[1]});
    EXPECT_EQ(idsOf(setlists::readEntries(library, list)), std::vector<int>{pictures[1]});
}

// A deleted score leaves every list at once, also inside a deleted folder, so the ID it had never
// brings another picture into an old list.
TEST_F(SetListsTest, ADeletedScoreLeavesItsLists) {
    db::Connection library = openLibrary(folder.libraryPath());
    const int first = setlists::createList(library, QStringLiteral("A"));
    const int second = setlists::createList(library, QStringLiteral("B"));
    setlists::appendEntries(library, first, pictures);
    setlists::appendEntries(library, second, {pictures[2], pictures[1]});

    // Deleting one picture row removes its entries from both lists at once.
    libraryrows::deleteNodeRow(library, pictures[2]);
    EXPECT_EQ(idsOf(setlists::readEntries(library, first)), (std::vector<int>{pictures[0], pictures[1]}));
    EXPECT_EQ(idsOf(setlists::readEntries(library, second)), std::vector<int>{pictures[1]});
    // The largest ID is given again to the next picture.
    const int next =
        libraryrows::insertNewPicture(library, 0, QStringLiteral("New"), QStringLiteral(".jpg"), "jpeg", {});
    EXPECT_EQ(next, pictures[2]);
    // The reused ID does not bring the new picture into the old list.
    EXPECT_EQ(idsOf(setlists::readEntries(library, second)), std::vector<int>{pictures[1]});

    // Deleting the folder's subtree also empties the first list, whose pictures were inside it.
    libraryrows::deleteSubtree(library, songs, {pictures[0], pictures[1]});
    EXPECT_TRUE(setlists::readEntries(library, first).empty());
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword(), "SetListEntries"), 0);
    // The lists themselves remain, now empty.
    EXPECT_EQ(setlists::readLists(library).size(), 2u);
}

// A library made before set lists gains their tables at its first open; compaction and a change of
// key keep them with their entries.
TEST_F(SetListsTest, OldLibrariesGainTheTablesAndCompactionKeepsThem) {
    // A connection opened straight with the password, not through openLibrary, has no SetLists
    // table, which rowsWithKey reports as -1.
    TempProgramFolder old;
    {
        db::Connection raw = db::Connection::open(old.libraryPath(), libraryPassword());
        EXPECT_EQ(rowsWithKey(old.libraryPath(), libraryPassword(), "SetLists"), -1);
    }
    // Opening through openLibrary creates both tables, still empty.
    openLibrary(old.libraryPath());
    EXPECT_EQ(rowsWithKey(old.libraryPath(), libraryPassword(), "SetLists"), 0);
    EXPECT_EQ(rowsWithKey(old.libraryPath(), libraryPassword(), "SetListEntries"), 0);

    {
        db::Connection library = openLibrary(folder.libraryPath());
        setlists::appendEntries(library, setlists::createList(library, QStringLiteral("Gig")),
                                {pictures[1], pictures[0]});
    }
    // After compaction and a change of key, a raw read with the new key still finds the entries by
    // position: pictures[1] and then pictures[0].
    compactLibraryFile(folder.libraryPath());
    const QByteArray otherKey = "another key";
    rekeyLibraryFile(folder.libraryPath(), libraryPassword(), otherKey, {});
    EXPECT_EQ(
        rawRowsWithKey(folder.libraryPath(), otherKey,
                       "SELECT l.Name, e.NodeID FROM SetLists l JOIN SetListEntries e ON e.ListID = l.ID "
                       "ORDER BY e.Position"),
        (std::vector<std::vector<QByteArray>>{{"Gig", QByteArray::number(pictures[1])},
                                              {"Gig", QByteArray::number(pictures[0])}}));
    // The trigger came along too.
    db::Connection library = openLibrary(folder.libraryPath(), otherKey);
    libraryrows::deleteNodeRow(library, pictures[1]);
    // Deleting pictures[1] leaves one entry, so the trigger that removes entries still works after
    // compaction and the new key.
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), otherKey, "SetListEntries"), 1);
}

} // namespace
