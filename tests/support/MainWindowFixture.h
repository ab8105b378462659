#pragma once

#include "ProcessEnd.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"
#include "TempProgramFolder.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// A main window over a fresh program folder, with scripted dialogs and the process ending recorded.
class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() {
        setProcessEnding([this](int code) { endedWith = code; });
    }
    ~MainWindowFixture() override {
        form.reset();
        setProcessEnding({});
    }

    TForm1 &openWindow() {
        // The window before it lets the library go first: one program at a time holds it.
        form.reset();
        form = std::make_unique<TForm1>();
        return *form;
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
