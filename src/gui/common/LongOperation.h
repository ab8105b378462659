#pragma once

#include "BusyAnimation.h"
#include "ProgressDialog.h"
#include "WaitCursor.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// A long library operation from start to end: the progress dialog shown modelessly, the hourglass
// cursor, the list being filled kept from repainting, and the window's commands held back, so that
// only the cancel button and the window itself respond. Everything is put back when it ends, also
// when an error ends it.
class LongOperation {
public:
    struct Setup {
        QString caption;
        BusyAnimation::Kind animation = BusyAnimation::Kind::CopyFiles;
        bool showsFileName = true;
        bool cancellable = true;
    };

    LongOperation(QWidget *window, const Setup &setup, QList<QWidget *> heldBack,
                  QWidget *notRepainted = nullptr);
    ~LongOperation();
    LongOperation(const LongOperation &) = delete;
    LongOperation &operator=(const LongOperation &) = delete;

    // Lets pending window messages be processed; false once the user has cancelled.
    bool keepGoing();
    // The same, waiting for at least one message first (the user's, or another thread's news).
    bool waitForEvents();
    void showFileName(const QString &name);
    TAviForm &progress() { return progress_; }

    // Whether a long operation runs now (its messages are being processed between its items).
    static bool running();
    // Runs work from the event loop, after the current event has been handled and when no long
    // operation runs, so that it never starts inside one; work posted while one runs waits for
    // it to end. Nothing runs once context is gone.
    static void whenNoneRuns(QObject *context, std::function<void()> work);

private:
    WaitCursor busy_;
    TAviForm progress_;
    QList<QPointer<QWidget>> heldBack_;
    QPointer<QWidget> notRepainted_;
};
