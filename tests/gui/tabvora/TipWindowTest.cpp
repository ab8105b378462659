// The tip window and the main window's tip check, against a real HTTP server on 127.0.0.1. The
// animation is driven tick by tick with a clock of the test's own.
#include "TipWindow.h"
#include "MainWindowFixture.h"
#include "TestHttpServer.h"
#include "WebPageWait.h"

#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

// Every mouse press on the page is written into its title, by button number.
constexpr const char *tipPage =
    "<html><head><title>-</title></head><body style='margin:8px;border:2px solid red'>"
    "<p style='height:400px'>tip</p><script>"
    "document.addEventListener('mousedown', e => { document.title += e.button; });"
    "</script></body></html>";

class TipWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        folder.writeFile(served.filePath(QStringLiteral("gtpup/4/tip.html")), tipPage);
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address()));
        openWindow();
        tip = std::make_unique<TForme2>();
        form->Forme2 = tip.get();
        tip->clock = [this] { return now; };
        // The animation moves by the test's ticks alone, also while the test waits for a check's answer.
        QObject::disconnect(tip->Timer1, &QTimer::timeout, tip.get(), nullptr);
    }
    void TearDown() override {
        form.reset();
        qunsetenv("TABVORA_SERVER");
    }

    // The main window's tip check, run until its answer has come.
    void checkForTip() {
        QSignalSpy checked(tip.get(), &TForme2::checked);
        form->Timer2Timer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 30'000)) << "no answer came";
    }

    void ticks(int count) {
        for (int tick = 0; tick < count; ++tick)
            tip->Timer1Timer();
    }

    QTemporaryDir served;
    TestHttpServer server{served.path().toStdString()};
    std::unique_ptr<TForme2> tip;
    QDateTime now{QDate(2024, 3, 1), QTime(12, 0, 58)};
};

TEST_F(TipWindowTest, RisesHoldsTenSecondsAndFades) {
    const QRect area = tip->workArea();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_TRUE(tip->isHidden());

    form->Timer2->setInterval(8000);
    ASSERT_NO_FATAL_FAILURE(checkForTip());
    EXPECT_EQ(form->Timer2->interval(), 1'200'000);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(tip->Timer1->isActive());
    EXPECT_EQ(tip->phase(), 1);
    EXPECT_EQ(tip->alphaBlendValue(), 255);
    EXPECT_EQ(tip->y(), area.y() + area.height());
    EXPECT_EQ(tip->height(), 0);

    // Rise: a pixel a tick, the bottom staying on the work area's bottom.
    ticks(179);
    EXPECT_EQ(tip->phase(), 1);
    EXPECT_EQ(tip->height(), 179);
    EXPECT_FALSE(tip->bottomBorderDrawn());
    ticks(1);
    EXPECT_EQ(tip->phase(), 2);
    EXPECT_EQ(tip->geometry(), QRect(area.x() + area.width() - TForme2::windowWidth - 1,
                                     area.y() + area.height() - 180, TForme2::windowWidth, 180));
    EXPECT_TRUE(tip->bottomBorderDrawn());

    // Hold: over nine whole seconds (counted across a minute's turn) and no sooner.
    now = now.addMSecs(9'999);
    ticks(1);
    EXPECT_EQ(tip->phase(), 2);
    now = now.addMSecs(1);
    ticks(1);
    EXPECT_EQ(tip->phase(), 3);
    EXPECT_EQ(tip->alphaBlendValue(), 255);

    // Fade: 51 steps of 5, then the timer stops and the window goes, so that no transparent window
    // is left on top to catch the clicks meant for what lies under it.
    ticks(50);
    EXPECT_EQ(tip->alphaBlendValue(), 5);
    EXPECT_TRUE(tip->Timer1->isActive());
    const QPoint middle = tip->geometry().center();
    EXPECT_EQ(QApplication::topLevelAt(middle), tip.get());
    ticks(1);
    EXPECT_EQ(tip->alphaBlendValue(), 0);
    EXPECT_EQ(tip->windowOpacity(), 0.0);
    EXPECT_FALSE(tip->Timer1->isActive());
    EXPECT_TRUE(tip->isHidden());
    EXPECT_NE(QApplication::topLevelAt(middle), tip.get());
    EXPECT_EQ(tip->height(), 180);
}

TEST_F(TipWindowTest, ClosedTipComesBackAtTheNextCheckWhileTheServerAnswers) {
    ASSERT_NO_FATAL_FAILURE(checkForTip());
    ticks(50);
    QTest::mouseClick(tip->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(tip->isHidden());
    // The rise goes on unseen.
    ticks(10);
    EXPECT_EQ(tip->height(), 60);
    EXPECT_TRUE(tip->isHidden());

    ASSERT_NO_FATAL_FAILURE(checkForTip());
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->phase(), 1);
    EXPECT_EQ(tip->height(), 0);

    // The server gone: nothing is shown, and the next check is still 20 minutes away.
    tip->hide();
    tip->Timer1->stop();
    qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address() + "/gone"));
    form->Timer2->setInterval(8000);
    ASSERT_NO_FATAL_FAILURE(checkForTip());
    EXPECT_TRUE(tip->isHidden());
    EXPECT_FALSE(tip->Timer1->isActive());
    EXPECT_EQ(form->Timer2->interval(), 1'200'000);
}

TEST_F(TipWindowTest, ASilentServerHoldsNothingBackAndTheTipRisesWhenItAnswers) {
    server.hold();
    QSignalSpy checked(tip.get(), &TForme2::checked);
    form->Timer2Timer();
    EXPECT_EQ(form->Timer2->interval(), 1'200'000);
    // The handler has ended with the request still unanswered: nothing waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.heldRequests("/gtpup/4/tip.html") == 1; }, 10'000));
    EXPECT_TRUE(tip->checking());
    for (QWidget *surface :
         QList<QWidget *>{form->MainMenu1, form->Panel13, form->Panel8, form->Panel1, form->SpeedButton11})
        EXPECT_TRUE(surface->isEnabled()) << surface->objectName().toStdString();
    // The window goes on taking commands.
    QTest::mouseClick(form->BitBtn7, Qt::LeftButton);
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TabSheet3);
    EXPECT_TRUE(checked.isEmpty());
    EXPECT_TRUE(tip->isHidden());

    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 10'000));
    EXPECT_EQ(checked.first().at(0), QVariant(true));
    EXPECT_FALSE(tip->checking());
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->phase(), 1);
}

TEST_F(TipWindowTest, PageLoadsOnceBareAndTakesNoRightPress) {
    PageLoads loads(tip->WebBrowser1->page());
    ASSERT_TRUE(loads.succeeded(QStringLiteral("/gtpup/4/tip.html")));
    EXPECT_EQ(runScript(tip->WebBrowser1->page(),
                        QStringLiteral("[document.body.scroll, document.body.style.borderStyle,"
                                       " document.body.style.margin, document.body.style.overflow].join()")),
              QVariant(QStringLiteral("no,none,0px,hidden")));

    // Later showings show what was loaded at creation.
    QSignalSpy started(tip->WebBrowser1, &QWebEngineView::loadStarted);
    ASSERT_NO_FATAL_FAILURE(checkForTip());
    ticks(180);
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(tip->WebBrowser1->history()->count(), 1);

    // A right press on the page's surface never reaches it; a left one does.
    QWidget *surface = tip->WebBrowser1->focusProxy();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(pageTakesInput(tip->WebBrowser1->page(), surface));
    const QPointF at = QPointF(surface->rect().center());
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), button, button, {});
        QApplication::sendEvent(surface, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), button, {}, {});
        QApplication::sendEvent(surface, &release);
    }
    ASSERT_TRUE(processEventsUntil([&] { return tip->WebBrowser1->title() != QLatin1String("-"); }));
    EXPECT_EQ(tip->WebBrowser1->title(), QStringLiteral("-0"));
}

} // namespace
