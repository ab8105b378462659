/*
 * Keeps a process-wide count of running long operations and a queue of work held back until the
 * count falls to zero. Constructing a LongOperation shows the progress dialog, disables the given
 * surfaces and stops a list repainting; the destructor undoes each of these. The last operation to
 * end posts the queued work again. keepGoing and waitForEvents pump the event loop from inside the
 * operation and report whether the user cancelled.
 */
#include "LongOperation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

// Counts nested operations; only the outermost one's end releases the queue.
int runningOperations = 0;

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> work;
};

// Work posted while an operation ran, in the order it came.
std::vector<Waiting> &waiting() {
    static std::vector<Waiting> list;
    return list;
}

} // namespace

bool LongOperation::running() {
    return runningOperations > 0;
}

void LongOperation::whenNoneRuns(QObject *context, std::function<void()> work) {
    QMetaObject::invokeMethod(
        context,
        [context = QPointer<QObject>(context), work = std::move(work)] {
            // The check happens when the queued call runs, not when it is posted, so work posted
            // just before an operation starts still waits for it.
            if (running())
                waiting().push_back({context, work});
            else
                work();
        },
        Qt::QueuedConnection);
}

LongOperation::LongOperation(QWidget *window, const Setup &setup, QList<QWidget *> heldBack,
                             QWidget *notRepainted)
    : progress_(window), notRepainted_(notRepainted) {
    ++runningOperations;
    progress_.setWindowTitle(setup.caption);
    progress_.Label1->clear();
    progress_.Label1->setVisible(setup.showsFileName);
    progress_.Button1->setEnabled(setup.cancellable);
    progress_.Animate1->setKind(setup.animation);
    progress_.Animate1->setActive(true);
    // Only widgets that are enabled now get disabled and remembered, so a widget that was already
    // disabled stays disabled afterwards.
    for (QWidget *widget : heldBack) {
        if (widget->isEnabled()) {
            widget->setEnabled(false);
            heldBack_.append(widget);
        }
    }
    if (notRepainted_)
        notRepainted_->setUpdatesEnabled(false);
    progress_.show();
    // Processes pending events once, so the dialog and the disabled surfaces are shown before the
    // caller's work begins.
    QCoreApplication::processEvents();
}

LongOperation::~LongOperation() {
    progress_.Animate1->setActive(false);
    progress_.hide();
    if (notRepainted_)
        notRepainted_->setUpdatesEnabled(true);
    for (const QPointer<QWidget> &widget : heldBack_)
        if (widget)
            widget->setEnabled(true);
    // The queue is taken out whole before anything is posted, so work queued again lands in a
    // fresh list. Each item is posted again rather than run here, and only while its context still
    // lives.
    if (--runningOperations == 0)
        for (Waiting &next : std::exchange(waiting(), {}))
            if (next.context)
                whenNoneRuns(next.context, std::move(next.work));
}

bool LongOperation::keepGoing() {
    QCoreApplication::processEvents();
    return !progress_.Cancelled;
}

bool LongOperation::waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !progress_.Cancelled;
}

void LongOperation::showFileName(const QString &name) {
    progress_.Label1->setText(name);
}
