// The online catalogue search through the window, against a real HTTP server on 127.0.0.1.
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "OnlineScoresModel.h"
#include "ResultGrid.h"
#include "TestHttpServer.h"
#include "UserInput.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Each test starts from a catalogue holding three rows and a window opened with TABVORA_SERVER
// naming the local test server. The variable is set before openWindow because the picture area's
// tooltip is built from it when the window opens.
class OnlineSearchTest : public MainWindowFixture {
protected:
    void SetUp() override {
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        for (const char *name : {"yesterday", "don't cry", "abc waltz"}) {
            // One statement per name binds ?1 to the name and ?2 to a path under "2009/", so
            // "yesterday" becomes "2009/yesterday.jpg". Binding keeps the apostrophe in "don't
            // cry" intact, which the "don't" case searches for, and the insert order is the grid
            // order the "%%" case expects.
            db::Statement insert = catalogue.prepare("INSERT INTO gtpdonw VALUES(?1, 'jpg', ?2)");
            insert.bind(1, QString::fromUtf8(name));
            insert.bind(2, QStringLiteral("2009/") + QString::fromUtf8(name) + QStringLiteral(".jpg"));
            insert.run();
        }
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address()));
        openWindow();
    }
    // Unset after each test so that no later test inherits an address, including the port-1 one
    // set by the unreachable-server test.
    void TearDown() override { qunsetenv("TABVORA_SERVER"); }

    QStringList gridNames() const { return ::gridNames(form->DBGrid2); }
    // Types the keyword, clicks SpeedButton11 and waits for the work to finish. A failed ASSERT
    // here returns from this helper only, so the calling test goes on with its own checks.
    void search(const QString &typed) {
        form->Edit3->setText(typed);
        form->SpeedButton11->click();
        ASSERT_TRUE(workDone());
    }

    TestHttpServer server;
};

TEST_F(OnlineSearchTest, KeywordsAreSearchedAsTyped) {
    const struct {
        const char *typed;
        QStringList names;
        QStringList messages;
    } cases[] = {
        {"%", {}, {QStringLiteral("请输入有效的关键字搜索")}},
        {"", {}, {QStringLiteral("请输入有效的关键字搜索")}},
        {"%%", {QStringLiteral("yesterday"), QStringLiteral("don't cry"), QStringLiteral("abc waltz")}, {}},
        {"don't", {QStringLiteral("don't cry")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Calls and scores are cleared per case so each row sees only its own messages and grid
        // rows. "%" and "" give only the invalid-keyword message, "%%" gives every row in insert
        // order, and "don't" gives the one name containing it.
        dialogs->calls.clear();
        form->OnlineScores->setScores({});
        search(QString::fromUtf8(c.typed));
        EXPECT_EQ(dialogs->messages(), c.messages);
        EXPECT_EQ(gridNames(), c.names);
    }
    // These are checked after the last case: a search with hits switches to TabSheet2, enables
    // Button2, and keeps each row's bound path under Qt::UserRole.
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TabSheet2);
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_EQ(form->DBGrid2->model()->index(0, 0).data(Qt::UserRole).toString(),
              QStringLiteral("2009/don't cry.jpg"));
}

TEST_F(OnlineSearchTest, TheGridMarksItsCurrentRowOnly) {
    search(QStringLiteral("%%"));
    EXPECT_EQ(form->DBGrid2->currentIndex().row(), 0);
    // Reads the vertical header text of every row; only the current row carries the marker.
    const auto indicators = [this] {
        QStringList marks;
        for (int row = 0; row < form->DBGrid2->model()->rowCount(); ++row)
            marks << form->DBGrid2->model()->headerData(row, Qt::Vertical).toString();
        return marks;
    };
    EXPECT_EQ(indicators(), (QStringList{QStringLiteral("▸"), QString(), QString()}));
    // The window is shown first so the grid is laid out and visualRect gives a real place to
    // click; the click on row 2 then moves the marker there.
    form->show();
    const QModelIndex third = form->DBGrid2->model()->index(2, 1);
    QTest::mouseClick(form->DBGrid2->viewport(), Qt::LeftButton, {},
                      form->DBGrid2->visualRect(third).center());
    EXPECT_EQ(indicators(), (QStringList{QString(), QString(), QStringLiteral("▸")}));
}

TEST_F(OnlineSearchTest, TheBoxMenuCopiesPastesAndCuts) {
    form->Edit3->setText(QStringLiteral("yesterday"));
    form->Edit3->selectAll();
    menuClick(form->Edit3, form->Edit3->rect().center());
    ASSERT_TRUE(form->PopupMenu2->isVisible());
    QStringList captions;
    // Text and shortcut are joined by a space. The separator, having neither, gives " ", and the
    // last entry, having no shortcut, ends in a space.
    for (const QAction *entry : form->PopupMenu2->actions())
        captions << entry->text() + QLatin1Char(' ') + entry->shortcut().toString();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("复制 Ctrl+C"), QStringLiteral("粘贴 Ctrl+V"),
                                     QStringLiteral("剪切 Ctrl+X"), QStringLiteral(" "),
                                     QStringLiteral("更新曲谱目录 ")}));
    // Closed before the actions are triggered directly.
    form->PopupMenu2->close();

    // With "yesterday" selected, N57 leaves the box empty, and two N56 triggers give the word
    // twice because nothing is selected after the first. N55 on the selected "abc" then puts it on
    // the clipboard.
    form->N57->trigger();
    EXPECT_TRUE(form->Edit3->text().isEmpty());
    form->N56->trigger();
    form->N56->trigger();
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("yesterdayyesterday"));
    form->Edit3->setText(QStringLiteral("abc"));
    form->Edit3->selectAll();
    form->N55->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
}

TEST_F(OnlineSearchTest, TypedLettersBecomeLowerCase) {
    form->Edit3->clear();
    // Key events are used rather than setText, so the lower-casing applied to typed input is what
    // gets checked; the search then finds "abc waltz".
    QTest::keyClicks(form->Edit3, QStringLiteral("ABC"));
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("abc"));
    form->SpeedButton11->click();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(gridNames(), QStringList{QStringLiteral("abc waltz")});
}

TEST_F(OnlineSearchTest, NothingFoundOpensTheWebSearchWithTheEncodedKeyword) {
    search(QStringLiteral("吉他 谱"));
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("很抱歉搜索不到相关曲谱")});
    // When nothing is found, the box receives the keyword percent-encoded from UTF-8, with the
    // space as '+'. Each of these characters becomes three escaped bytes, e.g. "谱" gives
    // "%E8%B0%B1", and the same text is the q parameter of the browser call.
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("%E5%90%89%E4%BB%96+%E8%B0%B1"));
    ASSERT_EQ(dialogs->calls.back().kind, QStringLiteral("browser"));
    EXPECT_EQ(dialogs->calls.back().text,
              QString::fromStdString(server.address()) +
                  QStringLiteral(
                      "/skin/default/sou.html?cx=&cof=FORID%3A9&ie=utf-8&q=%E5%90%89%E4%BB%96+%E8%B0%B1"));
    EXPECT_TRUE(gridNames().isEmpty());
    EXPECT_TRUE(form->Button2->isEnabled());
}

TEST_F(OnlineSearchTest, AnUnreachableServerIsReportedAndChangesNothing) {
    // Set after SetUp opened the window, yet the search still fails, so the address is read when
    // the search runs. Port 1 on the loopback refuses the connection.
    qputenv("TABVORA_SERVER", "http://127.0.0.1:1");
    search(QStringLiteral("yesterday"));
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("连接失败请稍候再试")});
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("消息"));
    EXPECT_TRUE(gridNames().isEmpty());
    // Unlike a search with hits, a failed search keeps the current page and leaves Button2
    // disabled.
    EXPECT_NE(form->PageControl2->currentWidget(), form->TabSheet2);
    EXPECT_FALSE(form->Button2->isEnabled());
}

TEST_F(OnlineSearchTest, ThePictureAreaNamesTheServerTheScoresComeFrom) {
    EXPECT_EQ(form->ScrollBox1->toolTip(),
              QStringLiteral("曲谱服务器 ") + QString::fromStdString(server.address()) + QLatin1Char('/'));
    qunsetenv("TABVORA_SERVER");
    // Reopened without the variable, the tooltip names the default site instead of the local
    // server.
    openWindow();
    EXPECT_EQ(form->ScrollBox1->toolTip(), QStringLiteral("Fretmoor 吉他社区 https://www.fretmoor.example/"));
}

TEST_F(OnlineSearchTest, AClickClearsOnlyThePlaceholder) {
    form->Edit3->setText(QStringLiteral("请输入曲谱名搜索"));
    // Edit3Click empties the box only when it holds the placeholder prompt; any other text stays.
    form->Edit3Click();
    EXPECT_TRUE(form->Edit3->text().isEmpty());
    form->Edit3->setText(QStringLiteral("abc"));
    form->Edit3Click();
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("abc"));
}

} // namespace
