/*
 * Tests the online catalogue in a file made by createCatalogueFile. findOnlineScores matches a
 * keyword as a LIKE pattern: apostrophes are plain text, case does not matter for these names, and
 * rows come back with name, format and address in table order. replaceOnlineScores swaps the whole
 * gtpdonw list and leaves the Office favourites as they are. If any new row fails, the old list
 * stays.
 */
#include "OnlineCatalogue.h"
#include "LibraryFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the names in the order returned, so each comparison checks order as well as content.
QStringList namesOf(const std::vector<OnlineScore> &scores) {
    QStringList names;
    for (const OnlineScore &score : scores)
        names << score.name;
    return names;
}

// The keyword is a value: typed apostrophes are found as typed, while the wildcards of the
// statement language keep their meaning, and rows come in the table's own order.
TEST(OnlineCatalogueTest, KeywordsMatchAsTypedWithTheirWildcards) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gtpic.db"));
    ASSERT_TRUE(createCatalogueFile(path));
    db::Connection catalogue = openCatalogue(path);
    for (const char *name : {"zebra song", "Don't stop", "abc", "a_c", "100% love"}) {
        // Columns are name, format and address, in that order; the format is always 'jpg' here.
        db::Statement insert = catalogue.prepare("INSERT INTO gtpdonw VALUES(?1, 'jpg', ?2)");
        insert.bind(1, QString::fromUtf8(name));
        insert.bind(2, QStringLiteral("scores/") + QString::fromUtf8(name) + QStringLiteral(".jpg"));
        insert.run();
    }
    // "%%" matches every row, and "a_c" also finds "abc" because '_' stands for any one character.
    // "SONG" finds "zebra song" regardless of case.
    const std::pair<const char *, QStringList> cases[] = {
        {"don't", {QStringLiteral("Don't stop")}},
        {"%%",
         {QStringLiteral("zebra song"), QStringLiteral("Don't stop"), QStringLiteral("abc"),
          QStringLiteral("a_c"), QStringLiteral("100% love")}},
        {"a_c", {QStringLiteral("abc"), QStringLiteral("a_c")}},
        {"SONG", {QStringLiteral("zebra song")}},
        {"nothing like it", {}},
    };
    for (const auto &[keyword, names] : cases)
        EXPECT_EQ(namesOf(findOnlineScores(catalogue, QString::fromUtf8(keyword))), names) << keyword;
    const std::vector<OnlineScore> found = findOnlineScores(catalogue, QStringLiteral("abc"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].format, QStringLiteral("jpg"));
    EXPECT_EQ(found[0].address, QStringLiteral("scores/abc.jpg"));
}

// A database without the gtpdonw table throws db::Error rather than giving an empty result.
TEST(OnlineCatalogueTest, AMissingTableIsAnError) {
    QTemporaryDir dir;
    db::Connection empty = db::Connection::open(dir.filePath(QStringLiteral("empty.db")), QByteArray(),
                                                db::OpenMode::CreateIfMissing);
    EXPECT_THROW(findOnlineScores(empty, QStringLiteral("a")), db::Error);
}

TEST(OnlineCatalogueTest, ReplacingTheListKeepsTheFavourites) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gtpic.db"));
    ASSERT_TRUE(createCatalogueFile(path));
    db::Connection catalogue = openCatalogue(path);
    // The Office row stands for a favourite that the replacement must not touch.
    catalogue.exec("INSERT INTO gtpdonw VALUES('old', 'jpg', 'old.jpg');"
                   "INSERT INTO Office(名称, 分类) VALUES('mine', 'rock')");
    // Each entry is {name, format, address}; "it's" checks that an apostrophe is stored as text.
    replaceOnlineScores(catalogue,
                        {{QStringLiteral("new"), QStringLiteral("gif"), QStringLiteral("n.gif")},
                         {QStringLiteral("it's"), QStringLiteral("rar"), QStringLiteral("i.rar")}});
    EXPECT_EQ(namesOf(findOnlineScores(catalogue, QStringLiteral("%%"))),
              (QStringList{QStringLiteral("new"), QStringLiteral("it's")}));
    db::Statement favourites = catalogue.prepare("SELECT 名称 FROM Office");
    ASSERT_TRUE(favourites.step());
    EXPECT_EQ(favourites.text(0), QStringLiteral("mine"));

    // A list that cannot be written leaves the old one.
    catalogue.exec("CREATE TRIGGER refuse BEFORE INSERT ON gtpdonw WHEN NEW.歌名 = 'bad' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger lets "fine" in and aborts on "bad". The old list comes back whole with no "fine"
    // in it, so the replacement is undone as one unit.
    EXPECT_THROW(
        replaceOnlineScores(catalogue, {{QStringLiteral("fine"), {}, {}}, {QStringLiteral("bad"), {}, {}}}),
        db::Error);
    EXPECT_EQ(namesOf(findOnlineScores(catalogue, QStringLiteral("%%"))),
              (QStringList{QStringLiteral("new"), QStringLiteral("it's")}));
}

} // namespace
