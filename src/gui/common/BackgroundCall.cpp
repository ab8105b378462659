#include "BackgroundCall.h"

#include "WaitCursor.h"

#include <QEventLoop>
#include <QPointer>

#include <exception>
#include <thread>

// Disables each given surface that is enabled and runs the work on a new thread. Meanwhile a local
// event loop keeps the window handling events, and the worker quits that loop with a queued call
// once the work returns or throws. After the join, only the surfaces it disabled and that still
// exist are enabled again, and any exception from the work is rethrown.
void runInBackground(const QList<QWidget *> &heldBack, const std::function<void()> &work) {
    WaitCursor busy;
    QList<QPointer<QWidget>> disabled;
    for (QWidget *surface : heldBack)
        if (surface && surface->isEnabled()) {
            surface->setEnabled(false);
            disabled << surface;
        }
    QEventLoop waiting;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    worker.join();
    for (const QPointer<QWidget> &surface : disabled)
        if (surface)
            surface->setEnabled(true);
    // The work's own error reaches the caller, on the caller's thread.
    if (failure)
        std::rethrow_exception(failure);
}
