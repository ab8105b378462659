/*
 * Checks the in-memory catalogue tree. load builds the tree from flat rows of ID, parent ID, name,
 * pass, kind and a flag, and append, move, remove, sort and setText then change it. outline
 * renders the tree as one string per node, so a whole order can be compared at once. Further tests
 * call compareNodes directly to check the name order, where numbers compare by value, and
 * searchCatalogue to check which pictures a typed text finds.
 */
#include "CatalogueModel.h"

#include <gtest/gtest.h>

namespace {

// The catalogue in tree order, one line a node: a dot per level above it, then its text.
QStringList outline(const CatalogueModel &catalogue) {
    QStringList lines;
    for (const CatalogueNode *node : catalogue.inTreeOrder()) {
        int depth = 0;
        // Counts ancestors: "in beta" sits under Beta under Top, so it has two and prints as "..in
        // beta".
        for (const CatalogueNode *above = node->parent(); above; above = above->parent())
            ++depth;
        lines << QString(depth, QLatin1Char('.')) + node->text();
    }
    return lines;
}

std::shared_ptr<NodeRecord> record(int id, const QString &name) {
    // A record with an empty third field, for use with append.
    return std::make_shared<NodeRecord>(NodeRecord{id, name, {}});
}

class CatalogueModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row 8 names parent 99, which no row has, so it is unreachable. Row 9 lies below locked
        // folder 5.
        catalogue.load({{1, 0, QStringLiteral("Top"), {}, FolderNode, false},
                        {2, 1, QStringLiteral("ABD"), {}, PictureNode, false},
                        {3, 1, QStringLiteral("abc"), {}, PictureNode, false},
                        {4, 1, QStringLiteral("zeta"), {}, FolderNode, false},
                        {5, 1, QStringLiteral("Beta"), QStringLiteral("hash"), LockedFolderNode, false},
                        {6, 0, QStringLiteral("a root picture"), {}, PictureNode, false},
                        {7, 0, QStringLiteral("Z root folder"), {}, FolderNode, false},
                        {8, 99, QStringLiteral("orphan"), {}, PictureNode, false},
                        {9, 5, QStringLiteral("in beta"), {}, PictureNode, false}});
    }

    CatalogueModel catalogue;
};

TEST_F(CatalogueModelTest, LoadKeepsReachableRowsWithFoldersFirstAtEveryLevel) {
    // Locked folder Beta counts as a folder and comes before zeta. The pictures abc and ABD
    // follow, compared without case, so abc leads because "abc" < "abd".
    EXPECT_EQ(outline(catalogue),
              (QStringList{QStringLiteral("Top"), QStringLiteral(".Beta"), QStringLiteral("..in beta"),
                           QStringLiteral(".zeta"), QStringLiteral(".abc"), QStringLiteral(".ABD"),
                           QStringLiteral("Z root folder"), QStringLiteral("a root picture")}));
    // Nine rows, less the orphan.
    EXPECT_EQ(catalogue.size(), 8);
    EXPECT_EQ(catalogue.find(8), nullptr);
    EXPECT_EQ(catalogue.find(5)->kind(), LockedFolderNode);
    EXPECT_EQ(catalogue.find(5)->record()->Pass, QStringLiteral("hash"));
    EXPECT_EQ(catalogue.find(9)->parent(), catalogue.find(5));

    // A second load replaces everything; names are cut to fifty bytes.
    const QString longName = QString(20, QLatin1Char('n')) + QString(20, QChar(0x8C31));
    catalogue.load({{3, 0, longName, {}, FolderNode, false}});
    EXPECT_EQ(catalogue.size(), 1);
    // The expected name keeps fifteen of the CJK characters, counting each as two bytes: 20 + 15 ×
    // 2 = 50.
    EXPECT_EQ(catalogue.find(3)->record()->FName, QString(20, QLatin1Char('n')) + QString(15, QChar(0x8C31)));
    EXPECT_EQ(catalogue.find(3)->text(), catalogue.find(3)->record()->FName);
}

TEST_F(CatalogueModelTest, NewNodesGoLastUntilSortedAndEqualNodesKeepTheirOrder) {
    // Appended nodes go last under their parent, and nothing is sorted yet.
    catalogue.append(1, record(20, QStringLiteral("same")), PictureNode);
    catalogue.append(1, record(21, QStringLiteral("aaa")), PictureNode);
    catalogue.append(1, record(22, QStringLiteral("SAME")), PictureNode);
    catalogue.append(0, record(23, QStringLiteral("new root")), FolderNode);
    // Before sorting, ABD sits at index 5, followed by the three appended names in the order they
    // came.
    EXPECT_EQ(outline(catalogue).mid(5, 4), (QStringList{QStringLiteral(".ABD"), QStringLiteral(".same"),
                                                         QStringLiteral(".aaa"), QStringLiteral(".SAME")}));
    EXPECT_EQ(outline(catalogue).last(), QStringLiteral("new root"));
    EXPECT_EQ(catalogue.find(23)->parent(), nullptr);

    catalogue.sort();

    std::vector<int> topChildren;
    for (const auto &child : catalogue.find(1)->children())
        topChildren.push_back(child->id());
    // Folders 5 and 4 come first, then the pictures by name without case: aaa, abc, ABD, then same
    // and SAME. Those two tie and keep their append order.
    EXPECT_EQ(topChildren, (std::vector<int>{5, 4, 21, 3, 2, 20, 22}));
    // Root nodes sort too, so the folder "new root" now precedes Top and Z root folder.
    EXPECT_EQ(outline(catalogue).first(), QStringLiteral("new root"));
    EXPECT_EQ(outline(catalogue).mid(10),
              (QStringList{QStringLiteral("Z root folder"), QStringLiteral("a root picture")}));
    // ID 20 is already in the tree, so appending it a second time throws.
    EXPECT_THROW(catalogue.append(1, record(20, QStringLiteral("twice")), PictureNode), std::logic_error);
}

TEST_F(CatalogueModelTest, MovedNodesGoLastUnderTheirNewParentAndRemovalTakesTheSubtree) {
    // Beta moves under Z root folder with its subtree. The root picture goes last under Top, after
    // ABD, without a resort.
    catalogue.move(5, 7);
    catalogue.move(6, 1);
    EXPECT_EQ(
        outline(catalogue),
        (QStringList{QStringLiteral("Top"), QStringLiteral(".zeta"), QStringLiteral(".abc"),
                     QStringLiteral(".ABD"), QStringLiteral(".a root picture"),
                     QStringLiteral("Z root folder"), QStringLiteral(".Beta"), QStringLiteral("..in beta")}));
    // 9 lies inside 7's subtree (9 under 5, now under 7), and 7 cannot be its own parent. Either
    // move would make a cycle, so both throw.
    EXPECT_THROW(catalogue.move(7, 9), std::logic_error);
    EXPECT_THROW(catalogue.move(7, 7), std::logic_error);

    // idsBelow lists descendants without the node itself, with each child's subtree before the
    // child, so 9 comes before its parent 5.
    EXPECT_EQ(catalogue.idsBelow(7), (std::vector<int>{9, 5}));
    EXPECT_EQ(catalogue.idsBelow(1), (std::vector<int>{4, 3, 2, 6}));
    catalogue.remove(7);
    // Removing 7 takes 5 and 9 with it: 8 − 3 = 5.
    EXPECT_EQ(catalogue.size(), 5);
    for (int id : {7, 5, 9})
        EXPECT_EQ(catalogue.find(id), nullptr) << id;
    EXPECT_EQ(outline(catalogue).first(), QStringLiteral("Top"));
    EXPECT_EQ(outline(catalogue).size(), 5);
}

// A typed search and the shown texts it must find, in tree order.
struct SearchCase {
    const char *typed;
    QStringList found;
};

// Names that hold numbers sort by them, wherever the numbers stand; the rest as text.
TEST(NodeOrderTest, NumbersInNamesSortByTheirValues) {
    // aFirst says whether compareNodes puts a before b. False covers both "after" and a tie.
    const struct {
        const char16_t *a, *b;
        bool aFirst;
    } cases[] = {
        {u"练习2", u"练习10", true}, {u"练习10", u"练习2", false},    {u"p2", u"p12", true},
        {u"P12", u"p2", false},      {u"2 Blues", u"10 Blues", true}, {u"a1b10", u"a1b9", false},
        {u"a1b9", u"a2", true},      {u"p02", u"p10", true},          {u"p2", u"p02", false},
        {u"abc", u"ABD", true},      {u"第2页", u"第10页", true},     {u"x", u"x1", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compareNodes(PictureNode, NodeSortName(QString::fromUtf16(c.a)), PictureNode,
                               NodeSortName(QString::fromUtf16(c.b))),
                  c.aFirst)
            << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString();
    // Folders still come first, whatever their numbers.
    EXPECT_TRUE(compareNodes(FolderNode, NodeSortName(QStringLiteral("p12")), PictureNode,
                             NodeSortName(QStringLiteral("p2"))));
}

TEST(CatalogueSearchTest, MatchesPicturesByShownTextFoldingOnlyAsciiLetters) {
    CatalogueModel catalogue;
    catalogue.load({{1, 0, QStringLiteral("Songs"), {}, FolderNode, false},
                    {2, 1, QStringLiteral("ab"), {}, FolderNode, false},
                    {3, 1, QStringLiteral("xaby"), {}, PictureNode, false},
                    {4, 0, QStringLiteral("Safe"), QStringLiteral("hash"), LockedFolderNode, false},
                    {5, 4, QStringLiteral("AB-1"), {}, PictureNode, false},
                    {6, 0, QStringLiteral("ÄB umlaut"), {}, PictureNode, false},
                    {7, 0, QStringLiteral("other"), {}, PictureNode, false}});
    // Renamed: the shown text is the name as typed, whatever the record keeps.
    catalogue.setText(7, QStringLiteral("Other Name"));

    // ASCII letters match without case, so "ab" and "AB" both find AB-1 (inside the locked folder
    // Safe) and xaby, with Safe first in tree order. "äb" misses ÄB umlaut because Ä is not
    // folded. The folders Songs and ab are never found.
    const SearchCase cases[] = {{"ab", {QStringLiteral("AB-1"), QStringLiteral("xaby")}},
                                {"AB", {QStringLiteral("AB-1"), QStringLiteral("xaby")}},
                                {"äb", {}},
                                {"ÄB", {QStringLiteral("ÄB umlaut")}},
                                {"other", {QStringLiteral("Other Name")}},
                                {"r n", {QStringLiteral("Other Name")}},
                                {"songs", {}}};
    for (const SearchCase &c : cases) {
        QStringList found;
        for (const CatalogueNode *node : searchCatalogue(catalogue, QString::fromUtf8(c.typed)))
            found << node->text();
        EXPECT_EQ(found, c.found) << c.typed;
    }
    // setText changes only the shown text, and the record keeps its loaded name.
    EXPECT_EQ(catalogue.find(7)->record()->FName, QStringLiteral("other"));
}

} // namespace
