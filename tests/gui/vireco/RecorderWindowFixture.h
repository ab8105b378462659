#pragma once

// The recorder's window over the virtual devices, its recordings going to a temporary folder.
#include "ScriptedDialogs.h"
#include "TCaptureEngine.h"
#include "TForm_MainDemo.h"
#include "TempProgramFolder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class RecorderWindowTest : public ::testing::Test {
protected:
    RecorderWindowTest() {
        qputenv("VIRECO_VIRTUAL_DEVICES", "1");
        window = std::make_unique<TForm_MainDemo>();
        // The devices are listed off the window's thread; the first ones open as they come.
        QSignalSpy opened(window->VideoGrabber1, &TCaptureEngine::OnChangeVideoDevice);
        opened.wait(10'000);
        window->Edit2->setText(storage.path());
        window->Edit2Change();
    }
    ~RecorderWindowTest() override {
        window.reset();
        qunsetenv("VIRECO_VIRTUAL_DEVICES");
    }

    QStringList logLines() const {
        return window->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts a recording through the window's button and waits until a few frames were reported.
    void startRecording() {
        dialogs->answers.push_back(Dialogs::Answer::Ok);
        QSignalSpy progress(window->VideoGrabber1, &TCaptureEngine::OnFrameProgress);
        window->Button17->click();
        while (progress.size() < 5)
            ASSERT_TRUE(progress.wait(5000));
    }

    // Records through the window's buttons until a few frames were reported, then stops.
    void recordSomeFrames() {
        ASSERT_NO_FATAL_FAILURE(startRecording());
        QSignalSpy completed(window->VideoGrabber1, &TCaptureEngine::OnCaptureCompleted);
        window->Button2->click();
        // The file is finished in the background; the window goes on meanwhile.
        ASSERT_TRUE(completed.wait(30'000));
    }

    TempProgramFolder folder{false};
    QTemporaryDir storage;
    ScriptedDialogsScope dialogs;
    std::unique_ptr<TForm_MainDemo> window;
};
