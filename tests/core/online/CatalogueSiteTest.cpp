// Laying out a web folder for a folder of score files.
#include "CatalogueSite.h"
#include "CatalogueIndex.h"
#include "TempProgramFolder.h"
#include "UpgradeSigning.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class CatalogueSiteTest : public ::testing::Test {
protected:
    void write(const QString &name, const QByteArray &bytes) { dir.writeFile(name, bytes); }
    QByteArray read(const QString &name) const { return dir.readFile(name); }

    TempProgramFolder dir{false};
};

TEST_F(CatalogueSiteTest, ScoreFilesAreFoundAndListedWithEncodedAddresses) {
    // The inputs cover a non-ASCII name, a space and a '#' in a subfolder, a double extension, a
    // type that is not a score, an upper-case .JPEG, a hidden file, a hidden folder and a symbolic
    // link.
    write(QStringLiteral("scores/晴天.jpg"), "jpeg");
    write(QStringLiteral("scores/band/a b#1.GIF"), "gif");
    write(QStringLiteral("scores/x.tar.rar"), "rar");
    write(QStringLiteral("scores/readme.txt"), "text");
    write(QStringLiteral("scores/photo.JPEG"), "jpeg too");
    write(QStringLiteral("scores/.hidden.jpg"), "hidden");
    write(QStringLiteral("scores/.git/x.jpg"), "hidden");
    // The link points at a real score, so it is left out for being a link and not because its
    // target is missing.
    QFile::link(dir.file(QStringLiteral("scores/晴天.jpg")), dir.file(QStringLiteral("scores/link.jpg")));
    // A web folder written inside the scores folder before is not taken again.
    write(QStringLiteral("scores/web/gtso/old.jpg"), "old");

    std::vector<LeftOutFile> leftOut;
    // The second argument is the output folder, which is skipped silently: web/gtso/old.jpg
    // appears neither in found nor in leftOut.
    const std::vector<SiteScore> found = scoreFilesUnder(
        dir.file(QStringLiteral("scores")), dir.file(QStringLiteral("scores/web/gtso")), &leftOut);
    // In the order of their addresses; a .jpeg is a JPEG, listed as "jpg".
    const std::vector<std::tuple<QString, QString, QString>> expected = {
        {QStringLiteral("晴天"), QStringLiteral("jpg"), QStringLiteral("%E6%99%B4%E5%A4%A9.jpg")},
        {QStringLiteral("a b#1"), QStringLiteral("gif"), QStringLiteral("band/a%20b%231.GIF")},
        {QStringLiteral("photo"), QStringLiteral("jpg"), QStringLiteral("photo.JPEG")},
        {QStringLiteral("x.tar"), QStringLiteral("rar"), QStringLiteral("x.tar.rar")},
    };
    // Sorting by address puts the percent-encoded name first, because '%' sorts before letters.
    // The name drops only the last extension (x.tar.rar gives x.tar), and the address keeps the
    // file's own case (.GIF, .JPEG).
    std::vector<std::tuple<QString, QString, QString>> listed;
    for (const SiteScore &score : found)
        listed.emplace_back(score.name, score.format, score.address);
    EXPECT_EQ(listed, expected);
    // Every other file is named with its reason.
    QStringList named;
    for (const LeftOutFile &file : leftOut)
        named << file.path + QStringLiteral(": ") + file.reason;
    // The left-out paths are relative to the scores folder and sorted. A file inside the hidden
    // .git folder is named by its own path.
    EXPECT_EQ(named, (QStringList{
                         QStringLiteral(".git/x.jpg: a hidden file"),
                         QStringLiteral(".hidden.jpg: a hidden file"),
                         QStringLiteral("link.jpg: a link (links are not followed)"),
                         QStringLiteral("readme.txt: not a score file (jpg, jpeg, gif, rar or zip)"),
                     }));

    // The scores are copied under gtso by their decoded paths, and the pages link to them by the
    // encoded address.
    writeCatalogueSite(dir.file(QStringLiteral("site")), found);
    EXPECT_EQ(read(QStringLiteral("site/gtso/晴天.jpg")), "jpeg");
    EXPECT_EQ(read(QStringLiteral("site/gtso/band/a b#1.GIF")), "gif");
    const QByteArray index = read(QStringLiteral("site/index.html"));
    EXPECT_TRUE(index.contains("href=\"gtso/band/a%20b%231.GIF\"")) << index.toStdString();
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("site/gtpup/4/tip.html"))));
    // The skin page sits two levels down from the site root, so its links climb with ../../ to
    // reach gtso.
    EXPECT_TRUE(read(QStringLiteral("site/skin/default/sou.html")).contains("../../gtso/x.tar.rar"));
    // Only the pages and the scores: no temporary file is left beside them.
    EXPECT_EQ(
        QDir(dir.file(QStringLiteral("site/gtso"))).entryList(QDir::Files | QDir::Hidden),
        (QStringList{QStringLiteral("photo.JPEG"), QStringLiteral("x.tar.rar"), QStringLiteral("晴天.jpg")}));

    // The list the program takes, and its index with the list's size and SHA-256.
    writeCatalogueList(dir.file(QStringLiteral("site")), found);
    // The list starts with a versioned header line, followed by one tab-separated line per score:
    // name, format, address.
    const QByteArray list = read(QStringLiteral("site/gtso/catalogue.txt"));
    EXPECT_EQ(list, QByteArray("# tabvora catalogue 1\n"
                               "晴天\tjpg\t%E6%99%B4%E5%A4%A9.jpg\n"
                               "a b#1\tgif\tband/a%20b%231.GIF\n"
                               "photo\tjpg\tphoto.JPEG\n"
                               "x.tar\trar\tx.tar.rar\n"));
    const QString indexText = QString::fromUtf8(read(QStringLiteral("site/gtso/catalogue.ini")));
    // The index must start with these lines in this order, with the size and SHA-256 of the exact
    // list bytes just read. The value of published is not checked.
    EXPECT_TRUE(indexText.startsWith(
        QStringLiteral("[catalogue]\nsize=%1\nsha256=%2\nscores=4\npublished=")
            .arg(list.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(list, QCryptographicHash::Sha256).toHex()))))
        << indexText.toStdString();
    // Written without a secret key, the index has no signature section.
    EXPECT_FALSE(indexText.contains(QStringLiteral("[signature]")));
}

TEST_F(CatalogueSiteTest, TheListKeepsEveryNameAndTheIndexIsCheckedByItsKey) {
    // A name holding a tab, a backslash and a newline, and an empty name, must come back unchanged
    // from the list text.
    const std::vector<OnlineScore> scores = {
        {QStringLiteral("tab\there\\and\nthere"), QStringLiteral("jpg"), QStringLiteral("a.jpg")},
        {QStringLiteral(""), QStringLiteral("zip"), QStringLiteral("b%20c.zip")},
    };
    const QByteArray list = catalogueListText(scores);
    const std::optional<std::vector<OnlineScore>> back = readCatalogueList(list);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].name, scores[0].name);
    EXPECT_EQ((*back)[1].address, scores[1].address);
    // Each broken input refuses the whole list: a missing header, a line without three fields, an
    // empty format, and a name that is not valid UTF-8.
    for (const QByteArray &broken :
         {QByteArray("no header\n"), QByteArray("# tabvora catalogue 1\nname only\n"),
          QByteArray("# tabvora catalogue 1\nx\t\ta\n"), QByteArray("# tabvora catalogue 1\n\xff\tjpg\ta\n")})
        EXPECT_FALSE(readCatalogueList(broken)) << broken.toStdString();

    const SigningKeyPair keys = newSigningKeyPair(), other = newSigningKeyPair();
    const CatalogueIndex index = catalogueIndexOf(list, 2);
    const QByteArray plain = catalogueIndexText(index),
                     signedText = catalogueIndexText(index, keys.secretKey);
    // Changing the score count after signing must break the signature.
    QByteArray tampered = signedText;
    tampered.replace("scores=2", "scores=3");
    using Check = ReadCatalogueIndex::Check;
    const struct {
        const char *what;
        QByteArray text, key;
        Check check;
    } cases[] = {
        {"unsigned, no key asked", plain, {}, Check::Valid},
        {"signed, no key asked", signedText, {}, Check::Valid},
        {"signed with the key", signedText, keys.publicKey, Check::Valid},
        {"unsigned, key asked", plain, keys.publicKey, Check::Unsigned},
        {"signed with another key", signedText, other.publicKey, Check::BadSignature},
        {"tampered", tampered, keys.publicKey, Check::BadSignature},
        {"not an index", QByteArray("hello\n"), {}, Check::Unreadable},
    };
    // A signed index reads as valid when no key is asked for. With a key, an unsigned index is
    // Unsigned, and a wrong key or altered text gives BadSignature.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ReadCatalogueIndex read = readCatalogueIndex(c.text, c.key);
        EXPECT_EQ(read.check, c.check);
        // The parsed fields are compared only for reads expected to be valid.
        if (c.check == Check::Valid) {
            EXPECT_EQ(read.index.size, list.size());
            EXPECT_EQ(read.index.sha256, QCryptographicHash::hash(list, QCryptographicHash::Sha256));
            EXPECT_EQ(read.index.scores, 2);
        }
    }
}

TEST_F(CatalogueSiteTest, AFolderThatCannotBeReadIsAnError) {
    // A folder that does not exist throws instead of giving an empty list.
    EXPECT_THROW(scoreFilesUnder(dir.file(QStringLiteral("none"))), std::runtime_error);
}

} // namespace
