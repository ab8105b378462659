// The main window's full-window pages and the video search, against a real HTTP server on 127.0.0.1.
#include "ApplicationTitle.h"
#include "MainWindowFixture.h"
#include "TestHttpServer.h"
#include "WebPageWait.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Each test gets its own temporary folder served over HTTP, holding a plain page and the video
// page, and a main window opened only after the server setting points at that server.
class WebPagesTest : public MainWindowFixture {
protected:
    void SetUp() override {
        writeServed("soku/index.htm", "<html><body>soku</body></html>");
        writeServed("soku/v/index.html", videoPage);
        // Set before openWindow, so the window opens with the test server already in the setting;
        // cases that need another server overwrite it later.
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address()));
        openWindow();
    }
    // Cleared so the setting does not carry over into tests run after this one in the same
    // process.
    void TearDown() override { qunsetenv("TABVORA_SERVER"); }

    void writeServed(const char *path, const QByteArray &bytes) const {
        // The path is relative to the served folder, the same folder the server is built on below.
        folder.writeFile(served.filePath(QLatin1String(path)), bytes);
    }
    // The encoded form keeps the query percent-encoded, so it compares directly with the encoded
    // keywords below; it needs the web view to exist.
    QString shownUrl() const { return QString::fromLatin1(form->EmbeddedWB1->url().toEncoded()); }
    // The window's central page starts at its very top when no menu bar takes room above it.
    int pageTop() const {
        // Applies the layout now, so the page's position reflects a menu bar just hidden or shown
        // without waiting for the event loop.
        form->layout()->activate();
        return form->PageControl1->y();
    }

    // A link over the whole page that asks for a window of its own.
    static constexpr const char *videoPage =
        "<html><body style='margin:0'><a id='link' href='/soku/index.htm' target='_blank' "
        "style='position:fixed;left:0;top:0;right:0;bottom:0'>videos</a></body></html>";

    // Declared before the server, which is built from its path: members are constructed in
    // declaration order, so swapping them would hand the server the path of a folder not yet made.
    QTemporaryDir served;
    TestHttpServer server{served.path().toStdString()};
};

TEST_F(WebPagesTest, ChordAndDrumPagesTakeTheMenuBarAwayUntilBack) {
    const int topWithMenu = pageTop();
    ASSERT_GT(topWithMenu, 0);
    // Each case pairs the button that opens a full-window page, the stack index it should show and
    // the button that leads back.
    const struct {
        QToolButton *open;
        int page;
        QPushButton *back;
    } cases[] = {{form->BitBtn15, 1, form->BitBtn14}, {form->BitBtn16, 2, form->BitBtn17}};
    // Each case starts on page 0 with the menu shown, since the one before ended by going back.
    for (const auto &c : cases) {
        c.open->click();
        EXPECT_EQ(form->PageControl1->currentIndex(), c.page);
        EXPECT_TRUE(form->MainMenu1->isHidden());
        EXPECT_EQ(pageTop(), 0);
        c.back->click();
        EXPECT_EQ(form->PageControl1->currentIndex(), 0);
        EXPECT_FALSE(form->MainMenu1->isHidden());
        EXPECT_EQ(pageTop(), topWithMenu);
    }
    // No page of these starts the web engine.
    EXPECT_EQ(form->EmbeddedWB1, nullptr);
}

TEST_F(WebPagesTest, HomePageOpensInTheDesktopsBrowser) {
    // The fake dialogs record the request instead of starting a browser; the expected address is
    // the server setting with a slash added.
    form->HelpMenu->trigger();
    ASSERT_FALSE(dialogs->calls.empty());
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("browser"));
    EXPECT_EQ(dialogs->calls.back().text, QString::fromStdString(server.address()) + QLatin1Char('/'));
}

TEST_F(WebPagesTest, VideoSearchNeedsTheServerAndAScore) {
    // The first case appends a path under which nothing is served, so the search fails on the
    // network; the second keeps the real server but leaves the box at Edit5, its reset text, which
    // counts as no score chosen.
    const struct {
        const char *server;
        const char *title;
        const char *message;
    } cases[] = {
        {"/nowhere", "abc", "网络连接失败，请稍侯再试。"},
        {"", "Edit5", "请选择一个有效的曲谱"},
    };
    for (const auto &c : cases) {
        dialogs->calls.clear();
        // Overrides the setting from SetUp for each case; TearDown clears it.
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address() + c.server));
        form->Edit5->setText(QString::fromUtf8(c.title));
        form->Button4->click();
        ASSERT_TRUE(workDone());
        ASSERT_EQ(dialogs->messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(dialogs->calls.back().caption, applicationTitle());
        // Either refusal leaves the box's text as typed and the busy picture hidden.
        EXPECT_EQ(form->Edit5->text(), QString::fromUtf8(c.title));
        EXPECT_TRUE(form->Image4->isHidden());
    }
    EXPECT_EQ(form->EmbeddedWB1, nullptr);
}

TEST_F(WebPagesTest, VideoPageShowsWhenLoadedAndBackNeedsAScoreAgain) {
    // The box's text "abc", a space and a fixed suffix, percent-encoded: the space becomes + and
    // the suffix's UTF-8 bytes become %-escapes.
    const QString once = QStringLiteral("?keyword=abc+%E5%90%89%E4%BB%96");
    // The already encoded text encoded again: its + becomes %2B and each % becomes %25, so %E5
    // turns into %25E5; then + and the encoded suffix are appended once more.
    const QString twice = QStringLiteral("?keyword=abc%2B%25E5%2590%2589%25E4%25BB%2596+%E5%90%89%E4%BB%96");

    form->Edit5->setText(QStringLiteral("abc"));
    form->Button4->click();
    ASSERT_TRUE(workDone());
    ASSERT_NE(form->EmbeddedWB1, nullptr);
    EXPECT_EQ(form->EmbeddedWB1->parentWidget(), form->TabSheet6);
    // Records the loads of the new view that end from here on; the search's page is still on its
    // way.
    PageLoads loads(form->EmbeddedWB1->page());
    EXPECT_EQ(QStringLiteral("?keyword=") + form->Edit5->text(), once);
    EXPECT_FALSE(form->Image4->isHidden());
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form->MainMenu1->isHidden());

    // Waits, at most pageLoadLimit, for the load whose address ends in the keyword.
    ASSERT_TRUE(loads.succeeded(once));
    EXPECT_TRUE(shownUrl().endsWith(once)) << shownUrl().toStdString();
    // Only the finished load switches to the video page, index 3, hides the busy picture and takes
    // the menu bar away.
    EXPECT_EQ(form->PageControl1->currentIndex(), 3);
    EXPECT_TRUE(form->Image4->isHidden());
    EXPECT_TRUE(form->MainMenu1->isHidden());

    // Going back resets the box to Edit5, so a search straight away is refused as having no score.
    form->BitBtn18->click();
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form->MainMenu1->isHidden());
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("Edit5"));
    form->Button4->click();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请选择一个有效的曲谱")});

    // A second search before the page has come: the box already holds the encoded text.
    form->Edit5->setText(QStringLiteral("abc"));
    form->Button4->click();
    ASSERT_TRUE(workDone());
    // This click reads the box the first one has just rewritten, so its keyword is encoded twice.
    form->Button4->click();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(QStringLiteral("?keyword=") + form->Edit5->text(), twice);
    // succeeded scans every ended load, but only an address ending in twice matches here.
    ASSERT_TRUE(loads.succeeded(twice));
    EXPECT_TRUE(shownUrl().endsWith(twice)) << shownUrl().toStdString();

    // A page that fails leaves the busy picture up and the score page shown.
    form->BitBtn18->click();
    // Without the video file the server has nothing for that address, so its load ends without
    // success.
    QFile::remove(served.filePath(QStringLiteral("soku/v/index.html")));
    form->Edit5->setText(QStringLiteral("xyz"));
    form->Button4->click();
    ASSERT_TRUE(workDone());
    // Also false if no such load ends within pageLoadLimit; either way the window must stay as
    // checked below.
    EXPECT_FALSE(loads.succeeded(QStringLiteral("?keyword=xyz+%E5%90%89%E4%BB%96")));
    EXPECT_FALSE(form->Image4->isHidden());
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form->MainMenu1->isHidden());
}

TEST_F(WebPagesTest, PagesAskingForWindowsOpenNone) {
    // Shown, so the view has an on-screen surface that can take a real click.
    form->show();
    form->Edit5->setText(QStringLiteral("abc"));
    form->Button4->click();
    ASSERT_TRUE(workDone());
    PageLoads loads(form->EmbeddedWB1->page());
    ASSERT_TRUE(loads.succeeded(QStringLiteral("?keyword=abc+%E5%90%89%E4%BB%96")));
    const QUrl shown = form->EmbeddedWB1->url();
    // Taken now, to prove later that the request opened no window.
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();

    // A script on its own: refused.
    EXPECT_EQ(runScript(form->EmbeddedWB1->page(), QStringLiteral("window.open('/soku/index.htm') === null")),
              QVariant(true));

    // A click on a link to a new window: asked for, and nothing opens.
    int asked = 0;
    // Counts the requests; form is the context object, so the connection goes with the window.
    QObject::connect(form->EmbeddedWB1->page(), &QWebEnginePage::newWindowRequested, form.get(),
                     [&](QWebEngineNewWindowRequest &) { ++asked; });
    // The focus proxy is the widget the view draws the page into and that receives its input
    // events.
    QWidget *surface = form->EmbeddedWB1->focusProxy();
    ASSERT_NE(surface, nullptr);
    // The click must wait until the page fits the surface and has drawn two frames, or the engine
    // drops it.
    ASSERT_TRUE(pageTakesInput(form->EmbeddedWB1->page(), surface));
    // The link covers the whole page, so the centre of the surface lands on it.
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return asked > 0; }));
    // One more pass, so a window opened in answer to the request would be among the top-level
    // widgets before they are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::topLevelWidgets(), windowsBefore);
    EXPECT_EQ(form->EmbeddedWB1->url(), shown);
}

} // namespace
