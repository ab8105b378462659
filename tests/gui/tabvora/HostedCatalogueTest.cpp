// A catalogue made by tabvora-catalogue from a folder of scores, served over a real HTTP server on
// 127.0.0.1, searched and downloaded through the window.
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "ResultGrid.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture with two temporary folders: the tool reads scores from `scores` and writes its output
// into `web`, and the test HTTP server serves `web`.
class HostedCatalogueTest : public MainWindowFixture {
protected:
    void addScore(const QString &name, const QByteArray &bytes) {
        folder.writeFile(scores.filePath(name), bytes);
    }
    // Runs the catalogue tool with the given arguments and waits up to 60 s. A timeout or a
    // non-zero exit code fails the test, and the tool's stderr is attached to the failure message.
    void runTool(const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral(CATALOGUE_TOOL), arguments);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    QTemporaryDir scores, web;
};

TEST_F(HostedCatalogueTest, TheProgramSearchesAndDownloadsFromAHostedFolder) {
    const QByteArray jpeg = encodedPicture({64, 48}, "JPG");
    addScore(QStringLiteral("晴天.jpg"), jpeg);
    addScore(QStringLiteral("band/a b#1.gif"), tinyGif());
    addScore(QStringLiteral("晴天 live.rar"), "archive");
    const QString catalogue = folder.file(QLatin1String(catalogueFileName));
    {
        db::Connection favourites = openCatalogue(catalogue);
        favourites.exec("INSERT INTO Office(名称) VALUES('my tab')");
    }
    runTool({scores.path(), web.path(), QStringLiteral("--catalogue"), catalogue});
    {
        db::Connection favourites = openCatalogue(catalogue);
        db::Statement kept = favourites.prepare("SELECT count(*) FROM Office WHERE 名称 = 'my tab'");
        ASSERT_TRUE(kept.step());
        EXPECT_EQ(kept.integer(0), 1);
    }

    TestHttpServer server(web.path().toStdString());
    // The server address is set before the window opens. It is cleared again at the end of the
    // test.
    qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address()));
    openWindow();
    form->show();
    form->Edit3->setText(QStringLiteral("晴天"));
    form->SpeedButton11->click();
    ASSERT_TRUE(workDone());
    ASSERT_EQ(gridNames(form->DBGrid2).size(), 2);
    const QModelIndex picture = gridCell(form->DBGrid2, QStringLiteral("晴天"));
    ASSERT_TRUE(picture.isValid());
    doubleClickCell(form->DBGrid2, picture);
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("连接下载曲谱成功")});
    EXPECT_EQ(form->Image1->picture().size(), QSize(64, 48));

    // A name with a space and a "#" reaches the server as the file's name.
    form->Edit3->setText(QStringLiteral("a b#"));
    form->SpeedButton11->click();
    ASSERT_TRUE(workDone());
    ASSERT_EQ(gridNames(form->DBGrid2).size(), 1);
    // The search left only the GIF's row, so cell (0, 0) is that row.
    doubleClickCell(form->DBGrid2, form->DBGrid2->model()->index(0, 0));
    ASSERT_TRUE(workDone());
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("gif"));
    EXPECT_EQ(form->Image1->picture().size(), QSize(1, 1));
    qunsetenv("TABVORA_SERVER");
}

} // namespace
