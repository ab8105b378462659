#pragma once

#include "BusyState.h"
#include "ProcessEnd.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"
#include "TempProgramFolder.h"

#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// A main window over a fresh program folder, with scripted dialogs and the process ending recorded.
class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() {
        setProcessEnding([this](int code) { endedWith = code; });
    }
    ~MainWindowFixture() override {
        form.reset();
        BusyState::setWorkerStepForTests({});
        setProcessEnding({});
    }

    TForm1 &openWindow() {
        // The window before it lets the library go first: one program at a time holds it.
        form.reset();
        form = std::make_unique<TForm1>();
        return *form;
    }

    // Waits until the window's long work has ended and its continuation has run.
    bool workDone() const {
        return QTest::qWaitFor([this] { return !form->busy().running(); }, 60'000);
    }

    // The worker waits after each of its reports until the window has run it (or the work is
    // cancelled), so that the window sees each row as it is written; then hold runs there.
    static void workInLockStep(std::function<void(const BusyWork &)> hold = {}) {
        BusyState::setWorkerStepForTests([hold = std::move(hold)](const BusyWork &work) {
            while (work.reportsPending() > 0 && !work.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (hold)
                hold(work);
        });
    }

    // The catalogue tree's entry with that text, at any depth; nullptr when there is none.
    QTreeWidgetItem *catalogueEntry(const QString &text) const {
        return form->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }

    TempProgramFolder folder;
    ScriptedDialogsScope dialogs;
    std::unique_ptr<TForm1> form;
    int endedWith = -1;
};
