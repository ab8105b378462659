// Laying out a web folder for a folder of score files.
#include "CatalogueSite.h"
#include "TempProgramFolder.h"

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
    write(QStringLiteral("scores/晴天.jpg"), "jpeg");
    write(QStringLiteral("scores/band/a b#1.GIF"), "gif");
    write(QStringLiteral("scores/x.tar.rar"), "rar");
    write(QStringLiteral("scores/readme.txt"), "text");
    // A web folder written inside the scores folder before is not taken again.
    write(QStringLiteral("scores/web/gtso/old.jpg"), "old");

    const std::vector<SiteScore> found =
        scoreFilesUnder(dir.file(QStringLiteral("scores")), dir.file(QStringLiteral("scores/web/gtso")));
    // In the order of their addresses.
    const std::vector<std::tuple<QString, QString, QString>> expected = {
        {QStringLiteral("晴天"), QStringLiteral("jpg"), QStringLiteral("%E6%99%B4%E5%A4%A9.jpg")},
        {QStringLiteral("a b#1"), QStringLiteral("gif"), QStringLiteral("band/a%20b%231.GIF")},
        {QStringLiteral("x.tar"), QStringLiteral("rar"), QStringLiteral("x.tar.rar")},
    };
    std::vector<std::tuple<QString, QString, QString>> listed;
    for (const SiteScore &score : found)
        listed.emplace_back(score.name, score.format, score.address);
    EXPECT_EQ(listed, expected);

    writeCatalogueSite(dir.file(QStringLiteral("site")), found);
    EXPECT_EQ(read(QStringLiteral("site/gtso/晴天.jpg")), "jpeg");
    EXPECT_EQ(read(QStringLiteral("site/gtso/band/a b#1.GIF")), "gif");
    const QByteArray index = read(QStringLiteral("site/index.html"));
    EXPECT_TRUE(index.contains("href=\"gtso/band/a%20b%231.GIF\"")) << index.toStdString();
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("site/gtpup/4/tip.html"))));
    EXPECT_TRUE(read(QStringLiteral("site/skin/default/sou.html")).contains("../../gtso/x.tar.rar"));
    // Only the pages and the scores: no temporary file is left beside them.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("site/gtso"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("x.tar.rar"), QStringLiteral("晴天.jpg")}));
}

TEST_F(CatalogueSiteTest, AFolderThatCannotBeReadIsAnError) {
    EXPECT_THROW(scoreFilesUnder(dir.file(QStringLiteral("none"))), std::runtime_error);
}

} // namespace
