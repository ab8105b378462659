#include "BusyState.h"
#include "Dialogs.h"
#include "ProgressDialog.h"
#include "ScriptedDialogs.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

class BusyStateTest : public ::testing::Test {
protected:
    BusyStateTest() {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(surface);
        layout->addWidget(button);
        window.show();
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    ~BusyStateTest() override { BusyState::setWorkerStepForTests({}); }

    bool ended() {
        return QTest::qWaitFor([this] { return !BusyState::of(&window).running(); });
    }

    ScriptedDialogsScope dialogs;
    QWidget window;
    QWidget *surface = new QPushButton(QStringLiteral("held back"), &window);
    QPushButton *button = new QPushButton(QStringLiteral("other"), &window);
    int clicks = 0;
};

// While work runs, the user's clicks and keys reach nothing of the window but the progress dialog's
// cancel button, which the work hears; its reports run in order, then its continuation, once the
// window is given back.
TEST_F(BusyStateTest, OnlyTheCancelButtonIsHeardAndTheReportsComeBeforeTheEnd) {
    BusyState &busy = BusyState::of(button);
    EXPECT_EQ(&busy, &BusyState::of(&window));
    std::atomic<bool> started = false;
    BusyState::setWorkerStepForTests([&](const BusyWork &) { started = true; });
    surface->setFocus();
    QStringList seen;
    busy.run(
        &window, {.caption = QStringLiteral("正在导入曲谱,请等待..."), .heldBack = {surface}},
        [&](BusyWork &work) {
            int reported = 0;
            while (!work.cancelled()) {
                work.report([&seen, n = reported++] { seen << QString::number(n); });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            work.showFileName(QStringLiteral("last.jpg"));
            return reported;
        },
        [&](BusyOutcome<int> outcome) { seen << QStringLiteral("end %1").arg(outcome.get()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() && !seen.isEmpty(); }));
    EXPECT_FALSE(surface->isEnabled());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    TAviForm *progress = busy.progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    // A prompt meanwhile opens above the progress dialog, where the user can answer it.
    EXPECT_EQ(promptParent(&window), progress);
    QTest::mouseClick(progress->Button1, Qt::LeftButton);
    ASSERT_TRUE(ended());
    EXPECT_EQ(promptParent(&window), &window);
    // The disabled surface let the focus go; it is back.
    EXPECT_EQ(window.focusWidget(), surface);

    ASSERT_GE(seen.size(), 2);
    EXPECT_TRUE(seen.last().startsWith(QStringLiteral("end ")));
    for (int n = 0; n < seen.size() - 1; ++n)
        EXPECT_EQ(seen[n], QString::number(n));
    EXPECT_EQ(seen.last(), QStringLiteral("end %1").arg(seen.size() - 1));
    EXPECT_EQ(busy.progress(), nullptr);
    EXPECT_TRUE(surface->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// What the work throws reaches its continuation, where the handler guard shows it; work started
// while other work runs is refused in the same way, and calls made meanwhile wait for the end.
TEST_F(BusyStateTest, ErrorsReachTheContinuationAndWaitingCallsRunAfterTheEnd) {
    BusyState &busy = BusyState::of(&window);
    std::atomic<bool> release = false;
    BusyState::setWorkerStepForTests([&](const BusyWork &) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QStringList order;
    busy.run(
        &window, {}, [](BusyWork &) { throw std::runtime_error("磁盘已满"); },
        [&](BusyOutcome<void> outcome) {
            order << QStringLiteral("end");
            outcome.get();
        });
    busy.whenIdle([&] { order << QStringLiteral("waited"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.isEmpty());
    EXPECT_THROW(busy.run(
                     &window, {}, [](BusyWork &) {}, [](BusyOutcome<void>) {}),
                 std::runtime_error);
    release = true;
    ASSERT_TRUE(ended());
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("end"), QStringLiteral("waited")}));
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("磁盘已满")});
}

// At start the splash window is in front: a prompt then (a password) opens above it.
TEST(PromptParentTest, APromptOpensAboveTheSplashWindow) {
    QWidget window;
    EXPECT_EQ(promptParent(&window), &window);
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.show();
    EXPECT_EQ(promptParent(&window), &splash);
    splash.hide();
    EXPECT_EQ(promptParent(&window), &window);
}

} // namespace
