// The favourites' rows in a real catalogue file, read back with statements of the test's own.
#include "Favourites.h"
#include "LibraryFiles.h"
#include "PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FavouritesTest : public ::testing::Test {
protected:
    // The catalogue file is created first, then opened into the optional, whose connection every
    // test's calls use.
    FavouritesTest() {
        createCatalogueFile(path);
        catalogue.emplace(openCatalogue(path));
    }

    // One Office row by its columns; the defaulted == lets whole tables be compared as vectors.
    struct Row {
        QString name, category, remark, extension;
        QByteArray bytes;
        bool operator==(const Row &) const = default;
    };
    // A second connection, opened with an empty key, reads the file directly rather than through
    // the module's own queries; rowid order is insertion order.
    std::vector<Row> storedRows() {
        db::Connection reader = db::Connection::open(path, {});
        db::Statement read =
            reader.prepare("SELECT 名称, 分类, 备注, 扩展名, blobMedia FROM Office ORDER BY rowid");
        std::vector<Row> rows;
        while (read.step())
            rows.push_back({read.text(0), read.text(1), read.text(2), read.text(3), read.blob(4)});
        return rows;
    }
    // The leading 0 does not pick the row: two adds with it get two rows, and the added row is
    // answered.
    std::int64_t add(const char *name, const char *category, const QByteArray &bytes = "x") {
        return addFavourite(*catalogue, {0, QString::fromUtf8(name), QString::fromUtf8(category), {}},
                            {QStringLiteral(".gp5"), bytes});
    }
    static QStringList namesOf(const std::vector<Favourite> &favourites) {
        QStringList names;
        for (const Favourite &favourite : favourites)
            names << favourite.name;
        return names;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gtpic.db"));
    std::optional<db::Connection> catalogue;
};

TEST_F(FavouritesTest, TextsAndBytesAreStoredAsGiven) {
    // 768 bytes holding every value three times, NULs included, so no byte may end or change the
    // blob.
    QByteArray everyByte;
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value)
            everyByte += char(value);
    // Quotes and SQL in the texts must be stored as characters, not run.
    const Favourite quoted{0, QStringLiteral("Don't stop"), QStringLiteral("rock'n'roll"),
                           QStringLiteral("it's \"great\"'); DROP TABLE Office; --")};
    const std::int64_t first = addFavourite(*catalogue, quoted, {QStringLiteral(".gp5"), everyByte});
    // An empty remark and an empty file are stored as empty, not refused.
    const std::int64_t second =
        addFavourite(*catalogue, {0, QStringLiteral("空"), QStringLiteral("我的最爱"), QString()},
                     {QStringLiteral(".tg"), QByteArray()});

    EXPECT_EQ(storedRows(), (std::vector<Row>{{quoted.name, quoted.category, quoted.remark,
                                               QStringLiteral(".gp5"), everyByte},
                                              {QStringLiteral("空"), QStringLiteral("我的最爱"), QString(),
                                               QStringLiteral(".tg"), QByteArray()}}));
    const std::vector<Favourite> listed = listFavourites(*catalogue);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].rowId, first);
    EXPECT_EQ(listed[0].remark, quoted.remark);
    EXPECT_EQ(listed[1].rowId, second);
    EXPECT_EQ(readFavouriteFile(*catalogue, first)->bytes, everyByte);
    EXPECT_EQ(readFavouriteFile(*catalogue, second)->extension, QStringLiteral(".tg"));
    // The head is the first 300 of 768 bytes; an empty file gives an empty head.
    EXPECT_EQ(favouriteFileHead(*catalogue, first, 300), everyByte.left(300));
    EXPECT_EQ(favouriteFileHead(*catalogue, second, 300), QByteArray());
}

TEST_F(FavouritesTest, FavouritesOfOneNameAreKeptApartByTheirRows) {
    const std::int64_t first = add("song", "rock", "first file");
    const std::int64_t second = add("song", "rock", "second file");
    EXPECT_EQ(readFavouriteFile(*catalogue, first)->bytes, "first file");
    EXPECT_EQ(readFavouriteFile(*catalogue, second)->bytes, "second file");

    // Deleting answers whether a row went, so a second delete of the same row answers false.
    EXPECT_TRUE(deleteFavourite(*catalogue, first));
    EXPECT_FALSE(deleteFavourite(*catalogue, first));
    EXPECT_EQ(readFavouriteFile(*catalogue, first), std::nullopt);
    ASSERT_EQ(storedRows().size(), 1u);
    EXPECT_EQ(storedRows()[0].bytes, "second file");
    // A row that is gone has no file and an empty head.
    EXPECT_EQ(favouriteFileHead(*catalogue, first, 10), QByteArray());
}

TEST_F(FavouritesTest, FindingAndFilteringBindTheirTexts) {
    for (const auto &[name, category] :
         std::initializer_list<std::pair<const char *, const char *>>{{"abc", "rock"},
                                                                      {"a_c", "Rock"},
                                                                      {"100% love", "rock'n'roll"},
                                                                      {"Don't", "民谣曲谱"},
                                                                      {"x", ""}})
        add(name, category);
    const QStringList all{QStringLiteral("abc"), QStringLiteral("a_c"), QStringLiteral("100% love"),
                          QStringLiteral("Don't"), QStringLiteral("x")};
    // Finding keeps % and _ as wildcards ("a_c" also finds abc) and ignores the case of these
    // letters. An empty text lists every favourite, and a quote is only a character, so the
    // injection text finds nothing.
    const std::pair<const char *, QStringList> found[] = {
        {"", all},
        {"%", all},
        {"a_c", {QStringLiteral("abc"), QStringLiteral("a_c")}},
        {"DON'T", {QStringLiteral("Don't")}},
        {"100%", {QStringLiteral("100% love")}},
        {"' OR '1'='1", {}},
    };
    for (const auto &[text, names] : found)
        EXPECT_EQ(namesOf(findFavourites(*catalogue, QString::fromUtf8(text))), names) << text;
    // A category must match whole, with case ignored ("rock" finds the Rock one) and no wildcards:
    // "roc" and "%" find nothing. The empty category finds only the favourite filed under it.
    const std::pair<const char *, QStringList> inCategory[] = {
        {"rock", {QStringLiteral("abc"), QStringLiteral("a_c")}},
        {"rock'n'roll", {QStringLiteral("100% love")}},
        {"民谣曲谱", {QStringLiteral("Don't")}},
        {"roc", {}},
        {"%", {}},
        {"", {QStringLiteral("x")}},
    };
    for (const auto &[category, names] : inCategory)
        EXPECT_EQ(namesOf(favouritesInCategory(*catalogue, QString::fromUtf8(category))), names) << category;
}

// Files streamed into their rows and out again a piece at a time keep every byte, empty ones and
// those of several pieces alike; the progress reaches the whole size. Giving up part-way stores
// nothing and writes no copy; what is not a regular file is refused before anything is stored.
TEST_F(FavouritesTest, FilesAreStreamedIntoTheirRowsAndOutAgain) {
    // 3 MiB and 17 bytes, filled from a fixed seed so every run streams the same bytes.
    QByteArray large((3 << 20) + 17, Qt::Uninitialized);
    QRandomGenerator noise(35);
    for (char &byte : large)
        byte = char(noise.bounded(256));
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {{"empty.tg", {}}, {"one.gp3", "x"}, {"large.gp5", large}};
    std::vector<Row> expected;
    for (const auto &file : files) {
        const QString path = dir.filePath(QString::fromUtf8(file.name));
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(file.bytes);
        written.close();
        // Stays -1 if progress is never called, which is what an empty file expects.
        qint64 reached = -1;
        const std::optional<std::int64_t> rowId = addFavouriteFile(
            *catalogue, {0, QString::fromUtf8(file.name), QStringLiteral("rock"), QStringLiteral("r")},
            QStringLiteral(".x"), PictureFile::fromPath(path), [&](qint64 done, qint64 total) {
                EXPECT_EQ(total, file.bytes.size());
                reached = done;
                return true;
            });
        ASSERT_TRUE(rowId.has_value()) << file.name;
        // A non-empty file's last progress reaches its whole size.
        EXPECT_EQ(reached, file.bytes.isEmpty() ? -1 : file.bytes.size()) << file.name;
        expected.push_back({QString::fromUtf8(file.name), QStringLiteral("rock"), QStringLiteral("r"),
                            QStringLiteral(".x"), file.bytes});

        const QString copy = dir.filePath(QStringLiteral("copy of ") + QString::fromUtf8(file.name));
        // Streams the stored bytes back out into a new file, which is compared byte for byte.
        ASSERT_TRUE(writeFavouriteFile(*catalogue, *rowId, copy));
        QFile read(copy);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), file.bytes) << file.name;
        EXPECT_EQ(favouriteExtension(*catalogue, *rowId), QStringLiteral(".x"));
    }
    EXPECT_EQ(storedRows(), expected);

    // Given up after the first piece, each way.
    const auto firstPieceOnly = [](qint64 done, qint64) { return done == 0; };
    EXPECT_EQ(addFavouriteFile(*catalogue, {0, QStringLiteral("half"), {}, {}}, QStringLiteral(".x"),
                               PictureFile::fromPath(dir.filePath(QStringLiteral("large.gp5"))),
                               firstPieceOnly),
              std::nullopt);
    // The abandoned add left no row.
    EXPECT_EQ(storedRows(), expected);
    // The large file was added last, so it is the last favourite listed.
    const std::int64_t largeRow = listFavourites(*catalogue).back().rowId;
    const QString halfCopy = dir.filePath(QStringLiteral("half copy"));
    // Giving up the copy answers false and leaves no file at the target.
    EXPECT_FALSE(writeFavouriteFile(*catalogue, largeRow, halfCopy, firstPieceOnly));
    EXPECT_FALSE(QFileInfo::exists(halfCopy));

    // A row gone, and a file that is a folder.
    EXPECT_FALSE(writeFavouriteFile(*catalogue, largeRow + 100, halfCopy));
    EXPECT_EQ(favouriteExtension(*catalogue, largeRow + 100), std::nullopt);
    // A directory is no regular file and is refused with an exception before any row is written.
    EXPECT_THROW(addFavouriteFile(*catalogue, {}, QStringLiteral(".x"), PictureFile::fromPath(dir.path())),
                 std::runtime_error);
    EXPECT_EQ(storedRows(), expected);
}

TEST_F(FavouritesTest, AFileWithoutTheTableIsAnError) {
    // A database without the Office table makes listing and adding throw db::Error rather than
    // answer nothing.
    db::Connection empty = db::Connection::open(dir.filePath(QStringLiteral("empty.db")), QByteArray(),
                                                db::OpenMode::CreateIfMissing);
    EXPECT_THROW(listFavourites(empty), db::Error);
    EXPECT_THROW(addFavourite(empty, {}, {}), db::Error);
}

} // namespace
