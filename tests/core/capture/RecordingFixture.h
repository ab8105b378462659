/*
 * Builds a gtest fixture around a capture engine that uses virtual devices and records into a
 * temporary folder, and turns the engine's signals into plain string lists that tests can compare.
 * The constructor sets the environment variable, creates the engine, points its storage at the
 * folder and waits for the first video device change. It then connects handlers that append stage
 * names to events and "severity text" lines to errors. record and stopAndWait drive one recording
 * to its completion signal. The destructor deletes the engine before it removes the variable.
 */
#pragma once

#include "TCaptureEngine.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

// An engine over the virtual devices recording into a folder of its own, with every notification
// of a recording noted in order and every error log line kept.
class RecordingFixture : public ::testing::Test {
protected:
    RecordingFixture() {
        // Set before make_unique, so the engine never exists without the variable in place.
        qputenv("VIRECO_VIRTUAL_DEVICES", "1");
        engine = std::make_unique<TCaptureEngine>();
        engine->setStoragePath(dir.filePath(QStringLiteral("recordings")));
        QSignalSpy opened(engine.get(), &TCaptureEngine::OnChangeVideoDevice);
        // The result is ignored: if no device change comes within 5 s, the fixture only stops
        // waiting and does not fail.
        opened.wait(5000);
        QObject::connect(engine.get(), &TCaptureEngine::OnErrorLog, engine.get(),
                         [this](int, const QString &severity, const QString &text) {
                             // Each line reads "severity text", for example "Error not capturing";
                             // the int argument is dropped.
                             errors << severity + QLatin1Char(' ') + text;
                         });
        // The start signals take no arguments and the completion signals take a bool, so they need
        // two tables with different member-pointer types.
        const std::pair<void (TCaptureEngine::*)(), const char *> started[] = {
            {&TCaptureEngine::OnCreatePreallocFileStarted, "prealloc"},
            {&TCaptureEngine::OnCopyPreallocDataStarted, "copy"},
            {&TCaptureEngine::OnRecompressStarted, "recompress"},
            {&TCaptureEngine::OnCaptureStarted, "started"}};
        for (const auto &[signal, name] : started)
            QObject::connect(engine.get(), signal, engine.get(),
                             [this, name = QString::fromLatin1(name)] { events << name; });
        const std::pair<void (TCaptureEngine::*)(bool), const char *> completed[] = {
            {&TCaptureEngine::OnCreatePreallocFileCompleted, "prealloc"},
            {&TCaptureEngine::OnCopyPreallocDataCompleted, "copy"},
            {&TCaptureEngine::OnRecompressCompleted, "recompress"}};
        for (const auto &[signal, name] : completed)
            QObject::connect(engine.get(), signal, engine.get(),
                             [this, name = QString::fromLatin1(name)](bool ok) {
                                 // Produces entries such as "recompress ok" or "prealloc failed",
                                 // in the order the signals arrive.
                                 events << name + (ok ? QStringLiteral(" ok") : QStringLiteral(" failed"));
                             });
        QObject::connect(engine.get(), &TCaptureEngine::OnCaptureCompleted, engine.get(),
                         [this](const QString &file, bool ok) {
                             events << QStringLiteral("completed") +
                                           (ok ? QStringLiteral(" ok") : QStringLiteral(" failed"));
                             // Keeps the path of the last completed recording so that tests can
                             // open it.
                             completedFile = file;
                         });
    }
    ~RecordingFixture() override {
        // The engine goes first, while the variable it was created under is still set.
        engine.reset();
        qunsetenv("VIRECO_VIRTUAL_DEVICES");
    }

    // Records until the engine has reported this many frames, then stops and waits for the file.
    bool record(int frames) {
        // The spy is made before StartCapture so that no early progress signal is missed.
        QSignalSpy progress(engine.get(), &TCaptureEngine::OnFrameProgress);
        if (!engine->StartCapture())
            return false;
        // Counts progress signals, not frame numbers; the call fails if any single gap between
        // signals exceeds 5 s.
        while (progress.size() < frames)
            if (!progress.wait(5000))
                return false;
        return stopAndWait();
    }

    // Stops (or runs the action that ends the recording) and waits until the file is finished;
    // true when it was finished whole.
    bool stopAndWait(const std::function<void()> &stop = {}) {
        // The spy exists before the stop, so a completion emitted inside the stop call is still
        // caught; the isEmpty check at 78 covers that case.
        QSignalSpy completed(engine.get(), &TCaptureEngine::OnCaptureCompleted);
        if (stop)
            stop();
        else if (!engine->StopCapture())
            return false;
        if (completed.isEmpty() && !completed.wait(30'000))
            return false;
        // Argument 1 of OnCaptureCompleted is the success flag; only the first completion counts.
        return completed.first().at(1).toBool();
    }

    // Declared before engine, so it is destroyed after it, and the folder outlives the engine's
    // last writes.
    QTemporaryDir dir;
    std::unique_ptr<TCaptureEngine> engine;
    QStringList events, errors;
    QString completedFile;
};
