/*
 * Checks that reachableRows walks the rows depth first from the root, giving each row its depth,
 * and drops any row whose parent chain never reaches the root. It also checks that readTreeRows
 * returns the tree columns from the library through a covering index, so picture bytes are not
 * read.
 */
#include "TreeRows.h"
#include "LibraryBuilder.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

namespace {

// Renders each placed row as its name after one dot per level, so one list shows both order and
// depth; for example, A1x at depth 2 becomes "..A1x".
QStringList placedNames(const std::vector<TreeRow> &rows) {
    QStringList names;
    for (const PlacedRow &placed : reachableRows(rows))
        names << QString(placed.depth, QLatin1Char('.')) + placed.row->FName;
    return names;
}

TEST(TreeRowsTest, DepthFirstFromTheRoot) {
    // The fields are ID, PID, name, an empty value, Folder and BMark, and PID 0 is the root. A1x
    // comes after B in the vector but must be placed right under A1, and A1 comes before A2 as in
    // the vector.
    const std::vector<TreeRow> rows{{1, 0, QStringLiteral("A"), {}, 1, false},
                                    {2, 1, QStringLiteral("A1"), {}, 1, false},
                                    {3, 0, QStringLiteral("B"), {}, 1, false},
                                    {4, 2, QStringLiteral("A1x"), {}, 0, false},
                                    {5, 1, QStringLiteral("A2"), {}, 0, false}};
    EXPECT_EQ(placedNames(rows),
              (QStringList{QStringLiteral("A"), QStringLiteral(".A1"), QStringLiteral("..A1x"),
                           QStringLiteral(".A2"), QStringLiteral("B")}));
}

TEST(TreeRowsTest, RowsWhoseChainMissesTheRootAreLeftOut) {
    // Parent 99 does not exist, so the orphan and its child go. Rows 4 and 5 point at each other
    // and row 6 is its own parent, so neither chain reaches 0. A row with ID 0 is not taken for
    // the root either.
    const std::vector<TreeRow> rows{{1, 0, QStringLiteral("root"), {}, 1, false},
                                    {2, 99, QStringLiteral("orphan"), {}, 1, false},
                                    {3, 2, QStringLiteral("under orphan"), {}, 0, false},
                                    {4, 5, QStringLiteral("cycle a"), {}, 1, false},
                                    {5, 4, QStringLiteral("cycle b"), {}, 1, false},
                                    {6, 6, QStringLiteral("own parent"), {}, 1, false},
                                    {0, 0, QStringLiteral("claims the root's ID"), {}, 1, false}};
    EXPECT_EQ(placedNames(rows), QStringList{QStringLiteral("root")});
}

TEST(TreeRowsTest, ReadsTheTreeFromTheIndexAlone) {
    TempProgramFolder folder;
    LibraryBuilder library(folder.libraryPath());
    const int songs = library.folder(0, QStringLiteral("Songs"), true);
    const int score = library.picture(songs, QStringLiteral("Score"), QStringLiteral(".jpg"), "bytes");
    library.bookmark(score);

    const std::vector<TreeRow> rows = readTreeRows(library.connection());
    ASSERT_EQ(rows.size(), 2u);
    // The order of readTreeRows is not asserted, so the picture row is picked by its ID.
    const TreeRow &picture = rows[0].ID == score ? rows[0] : rows[1];
    EXPECT_EQ(picture.PID, songs);
    EXPECT_EQ(picture.FName, QStringLiteral("Score"));
    EXPECT_EQ(picture.Folder, 0);
    EXPECT_TRUE(picture.BMark);

    // The picture bytes stay untouched only while the plan reads the covering index.
    db::Statement plan = library.connection().prepare(
        "EXPLAIN QUERY PLAN SELECT ID, PID, FName, Pass, Folder, BMark FROM PData INDEXED BY PData_Tree");
    ASSERT_TRUE(plan.step());
    // Column 3 of an SQLite EXPLAIN QUERY PLAN row is the detail text. It says COVERING INDEX only
    // when the query needs no lookup in the table itself.
    EXPECT_TRUE(plan.text(3).contains(QStringLiteral("COVERING INDEX"))) << plan.text(3).toStdString();
}

} // namespace
