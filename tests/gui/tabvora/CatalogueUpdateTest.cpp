// The catalogue's list taken from a score server made by tabvora-catalogue, served by a real HTTP
// server on 127.0.0.1: the menu command and the check after start replace the list and keep the
// favourites; a cut download, a damaged list and an unsigned or tampered index (when a key is set)
// leave the old list. The file is read back with the sqlcipher command, not with the program's code.
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "ResultGrid.h"
#include "TStatusBar.h"
#include "TestHttpServer.h"
#include "UpgradeSigning.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

class CatalogueUpdateTest : public MainWindowFixture {
protected:
    void SetUp() override {
        const QString catalogue = folder.file(QLatin1String(catalogueFileName));
        db::Connection file = openCatalogue(catalogue);
        file.exec("INSERT INTO gtpdonw VALUES('old song', 'jpg', 'old.jpg')");
        file.exec("INSERT INTO Office(名称, 分类, 扩展名, blobMedia) VALUES('my tab', '我的最爱', '.gp5', "
                  "x'0102')");
        for (int i = 1; i <= 50; ++i)
            folder.writeFile(
                scores.filePath(QStringLiteral("class/song %1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                encodedPicture({20 + i, 10}, "JPG"));
        folder.writeFile(scores.filePath(QStringLiteral("晴天.jpeg")), encodedPicture({64, 48}, "JPG"));
    }
    void TearDown() override {
        qunsetenv("TABVORA_SERVER");
        qunsetenv("TABVORA_UPGRADE_KEY");
    }

    void publish(const QStringList &extra = {}) {
        QProcess tool;
        tool.start(QStringLiteral(CATALOGUE_TOOL), QStringList{scores.path(), web.path()} + extra);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        toolOutput = QString::fromUtf8(tool.readAllStandardOutput());
    }
    void serve() {
        server = std::make_unique<TestHttpServer>(web.path().toStdString());
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(server->address()));
        openWindow();
        form->show();
    }
    // The rows of a table, read by the sqlcipher command.
    QStringList rows(const char *sql) const {
        QProcess reader;
        reader.start(QStringLiteral("sqlcipher"),
                     {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                      folder.file(QLatin1String(catalogueFileName)), QString::fromUtf8(sql)});
        EXPECT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList songs() const {
        return rows("SELECT 歌名 || '|' || 扩展名 || '|' || 地址 FROM gtpdonw ORDER BY rowid");
    }
    QStringList favourites() const { return rows("SELECT 名称 || '|' || hex(blobMedia) FROM Office"); }

    // The menu command, chosen in the tools menu, and its answer waited for.
    void updateFromMenu() {
        dialogs->calls.clear();
        form->UpdateCatalogueMenu->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs->messages().isEmpty(); }, 30000));
    }

    QTemporaryDir scores, web;
    std::unique_ptr<TestHttpServer> server;
    QString toolOutput;
};

TEST_F(CatalogueUpdateTest, TheMenuCommandTakesTheListAndKeepsTheFavourites) {
    publish();
    EXPECT_TRUE(toolOutput.contains(QStringLiteral("51 scores in"))) << toolOutput.toStdString();
    serve();
    // Offered in the tools menu and in the search box's menu.
    EXPECT_TRUE(form->T1->actions().contains(form->UpdateCatalogueMenu));
    EXPECT_TRUE(form->PopupMenu2->actions().contains(form->UpdateCatalogueMenu));
    const QStringList keptFavourites = favourites();

    updateFromMenu();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("曲谱目录已更新，共 51 首曲谱。")});
    const QStringList taken = songs();
    ASSERT_EQ(taken.size(), 51);
    // In the order of their places on the server; a .jpeg listed as a JPEG.
    EXPECT_EQ(taken.first(), QStringLiteral("晴天|jpg|%E6%99%B4%E5%A4%A9.jpeg"));
    EXPECT_EQ(taken[1], QStringLiteral("song 01|jpg|class/song%2001.jpg"));
    EXPECT_FALSE(taken.contains(QStringLiteral("old song|jpg|old.jpg")));
    EXPECT_EQ(favourites(), keptFavourites);
    EXPECT_EQ(keptFavourites, QStringList{QStringLiteral("my tab|0102")});
    EXPECT_TRUE(form->StatusBar1->panelText(7).startsWith(QStringLiteral("曲谱目录: 51 首（")))
        << form->StatusBar1->panelText(7).toStdString();
    EXPECT_TRUE(form->StatusBar1->panelText(7).endsWith(QStringLiteral(" 更新）")));

    // The new list is what the search finds, and its scores download.
    form->Edit3->setText(QStringLiteral("晴天"));
    QTest::mouseClick(form->SpeedButton11, Qt::LeftButton);
    ASSERT_TRUE(workDone());
    ASSERT_EQ(gridNames(form->DBGrid2), QStringList{QStringLiteral("晴天")});
    dialogs->calls.clear();
    doubleClickCell(form->DBGrid2, gridCell(form->DBGrid2, QStringLiteral("晴天")));
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("连接下载曲谱成功")});
    EXPECT_EQ(form->Image1->picture().size(), QSize(64, 48));
}

// A list cut short on the way, a list changed after its index was written, and an index that is no
// index: each is refused with the reason, and the old list stays as it was.
TEST_F(CatalogueUpdateTest, ACutOrDamagedListLeavesTheOldOne) {
    publish();
    serve();
    const QStringList old = songs();
    const QString list = web.filePath(QStringLiteral("gtso/catalogue.txt"));

    server->cutAfter("/gtso/catalogue.txt", 100);
    updateFromMenu();
    EXPECT_TRUE(dialogs->messages().value(0).startsWith(QStringLiteral("下载曲谱目录出错")))
        << dialogs->messages().value(0).toStdString();
    EXPECT_TRUE(dialogs->messages().value(0).endsWith(QStringLiteral("仍使用原来的曲谱目录。")));
    EXPECT_EQ(songs(), old);

    server->cutAfter("/gtso/catalogue.txt", 1 << 30);
    const QByteArray published = folder.readFile(list);
    for (const QByteArray &changed :
         {QByteArray(published).replace("song 01", "song 99"), published + "extra\tjpg\textra.jpg\n",
          published.left(published.size() - 20)}) {
        folder.writeFile(list, changed);
        updateFromMenu();
        EXPECT_EQ(dialogs->messages(),
                  QStringList{QStringLiteral("下载的曲谱目录不完整或已损坏，仍使用原来的曲谱目录。")});
        EXPECT_EQ(songs(), old);
    }

    folder.writeFile(web.filePath(QStringLiteral("gtso/catalogue.ini")), "not an index\n");
    updateFromMenu();
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral("无法识别服务器上的曲谱目录索引，仍使用原来的曲谱目录。")});
    EXPECT_EQ(songs(), old);
    EXPECT_EQ(favourites(), QStringList{QStringLiteral("my tab|0102")});
}

// With a key set, only an index signed with it is taken: one without a signature and one changed
// after it was signed are refused with a warning.
TEST_F(CatalogueUpdateTest, WithAKeySetOnlyACatalogueSignedWithItIsTaken) {
    QTemporaryDir keys;
    const SigningKeyPair pair = newSigningKeyPair();
    const QString secret = keys.filePath(QStringLiteral("catalogue.key"));
    writeSecretKeyFile(secret, pair);
    qputenv("TABVORA_UPGRADE_KEY", pair.publicKey.toBase64());
    publish();
    serve();
    const QStringList old = songs();

    updateFromMenu();
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral("曲谱目录没有签名，已拒绝；仍使用原来的曲谱目录。")});
    EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(songs(), old);

    publish({QStringLiteral("--key"), secret});
    EXPECT_TRUE(toolOutput.contains(QStringLiteral("signed with the key")));
    const QString index = web.filePath(QStringLiteral("gtso/catalogue.ini"));
    const QByteArray signedIndex = folder.readFile(index);
    folder.writeFile(index, QByteArray(signedIndex).replace("scores=51", "scores=50"));
    updateFromMenu();
    EXPECT_EQ(
        dialogs->messages(),
        QStringList{QStringLiteral("曲谱目录的签名不正确（可能被篡改），已拒绝；仍使用原来的曲谱目录。")});
    EXPECT_EQ(songs(), old);

    folder.writeFile(index, signedIndex);
    updateFromMenu();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("曲谱目录已更新，共 51 首曲谱。")});
    EXPECT_EQ(songs().size(), 51);
}

// After start the list is taken once, in the background, when the server's index has changed: the
// window keeps its commands and its focus meanwhile and asks nothing; an unchanged index fetches
// no list.
TEST_F(CatalogueUpdateTest, TheCheckAfterStartTakesAChangedListWithoutTouchingTheWindow) {
    publish();
    serve();
    EXPECT_TRUE(form->CatalogueTimer->isActive());
    EXPECT_TRUE(form->CatalogueTimer->isSingleShot());
    form->activateWindow();
    form->Edit3->clear();
    form->Edit3->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->Edit3->hasFocus(); }));
    dialogs->calls.clear();

    server->hold();
    form->CatalogueTimerTimer();
    ASSERT_TRUE(QTest::qWaitFor([this] { return server->heldRequests("/gtso/catalogue.ini") == 1; }));
    // While the server is asked, the window is the user's.
    EXPECT_FALSE(form->busy().running());
    EXPECT_TRUE(form->SpeedButton11->isEnabled());
    EXPECT_TRUE(form->DBGrid2->isEnabled());
    EXPECT_TRUE(form->Edit3->hasFocus());
    QTest::keyClicks(form->Edit3, QStringLiteral("abc"));
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("abc"));
    server->release();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->StatusBar1->panelText(7).startsWith(QStringLiteral("曲谱目录: 51 首")); },
        30000));
    EXPECT_EQ(songs().size(), 51);
    EXPECT_TRUE(form->Edit3->hasFocus());
    EXPECT_TRUE(dialogs->calls.empty());

    // Unchanged: the index is read, the list is not fetched again.
    const int listRequests = server->requestCount("/gtso/catalogue.txt");
    const int indexRequests = server->requestCount("/gtso/catalogue.ini");
    form->CatalogueTimerTimer();
    EXPECT_TRUE(form->catalogueUpdating());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->catalogueUpdating(); }, 30000));
    EXPECT_EQ(server->requestCount("/gtso/catalogue.ini"), indexRequests + 1);
    EXPECT_EQ(server->requestCount("/gtso/catalogue.txt"), listRequests);
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
