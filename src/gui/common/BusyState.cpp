#include "BusyState.h"

#include "HandlerGuard.h"
#include "ProgressDialog.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <utility>

namespace {

// The tests' step (BusyState::setWorkerStepForTests); without one the worker never locks for it.
std::atomic<bool> stepSet = false;
std::mutex stepMutex;

std::function<void(const BusyWork &)> &workerStep() {
    static std::function<void(const BusyWork &)> step;
    return step;
}

void takeStep(const BusyWork &work) {
    if (!stepSet)
        return;
    std::function<void(const BusyWork &)> step;
    {
        const std::lock_guard lock(stepMutex);
        step = workerStep();
    }
    if (step)
        step(work);
}

// What the user does to a window: pointing, clicking, turning the wheel, typing, dropping.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

BusyWork::BusyWork(CallbackLink link, QObject *context, std::function<void(const QString &)> showName)
    : link_(std::move(link)), context_(context), showName_(std::move(showName)) {}

void BusyWork::report(std::function<void()> call) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_ < reportsAhead || cancel_; });
        ++pending_;
    }
    link_.post([self = shared_from_this(), call = std::move(call)] {
        if (self->context_)
            call();
        bool roomMade = false;
        {
            const std::lock_guard lock(self->mutex_);
            roomMade = --self->pending_ == reportsAhead - 1;
        }
        if (roomMade)
            self->changed_.notify_all();
    });
    takeStep(*this);
}

void BusyWork::showFileName(const QString &text) {
    // A report like any other, so that the label names the file of each new entry as it comes.
    report([self = shared_from_this(), text] { self->showName_(text); });
}

int BusyWork::reportsPending() const {
    const std::lock_guard lock(mutex_);
    return pending_;
}

void BusyWork::cancel() {
    {
        const std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    changed_.notify_all();
}

void BusyWork::markOver() {
    {
        const std::lock_guard lock(mutex_);
        over_ = true;
    }
    changed_.notify_all();
}

bool BusyWork::waitOver(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    if (!timeout) {
        changed_.wait(lock, [this] { return over_; });
        return true;
    }
    return changed_.wait_for(lock, *timeout, [this] { return over_; });
}

struct BusyState::Run {
    explicit Run(QObject *receiver) : gate(receiver) {}
    // Reports and the end of this run reach the window through it; closed when the run is dropped.
    CallbackGate gate;
    std::shared_ptr<BusyWork> work;
    QFuture<void> future;
    QPointer<QObject> context;
    std::function<void()> done;
};

BusyState &BusyState::of(QWidget *widget) {
    QWidget *window = widget;
    while (QWidget *parent = window->parentWidget())
        window = parent;
    if (auto *state = window->findChild<BusyState *>(QString(), Qt::FindDirectChildrenOnly))
        return *state;
    // Owned by the window.
    return *new BusyState(window);
}

BusyState::BusyState(QWidget *window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("BusyState"));
    worker_.setMaxThreadCount(1);
}

BusyState::~BusyState() {
    stop();
}

void BusyState::setWorkerStepForTests(std::function<void(const BusyWork &)> step) {
    const std::lock_guard lock(stepMutex);
    stepSet = bool(step);
    workerStep() = std::move(step);
}

void BusyState::start(QObject *context, const Setup &setup, std::function<void(BusyWork &)> work,
                      std::function<void()> done) {
    if (running_)
        throw std::runtime_error(QStringLiteral("正在处理上一个操作, 请稍候再试").toStdString());
    auto run = std::make_shared<Run>(this);
    run->context = context;
    run->done = std::move(done);
    // The file label is the progress dialog's, which lives as long as the run's gate is open.
    run->work =
        std::shared_ptr<BusyWork>(new BusyWork(run->gate.link(), context, [this](const QString &text) {
            if (progress_)
                progress_->Label1->setText(text);
        }));

    running_ = true;
    cursor_ = std::make_unique<WaitCursor>();
    focusBefore_ = focusedWidget();
    for (QWidget *widget : setup.heldBack) {
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            heldBack_.append(widget);
        }
    }
    notRepainted_ = setup.notRepainted;
    if (notRepainted_)
        notRepainted_->setUpdatesEnabled(false);
    if (!setup.caption.isEmpty()) {
        progress_ = std::make_unique<TAviForm>(window_);
        progress_->setWindowTitle(setup.caption);
        progress_->Label1->clear();
        progress_->Label1->setVisible(setup.showsFileName);
        progress_->Button1->setEnabled(setup.cancellable);
        progress_->Animate1->setKind(setup.animation);
        progress_->Animate1->setActive(true);
        connect(progress_.get(), &TAviForm::cancelRequested, this, [work = run->work] { work->cancel(); });
        progress_->show();
    }
    qApp->installEventFilter(this);
    run_ = run;

    const CallbackLink link = run->gate.link();
    run->future = QtConcurrent::run(&worker_, [this, link, busyWork = run->work, work = std::move(work)] {
        takeStep(*busyWork);
        work(*busyWork);
        // The end is posted behind every report, through the same gate.
        link.post([this] { finish(); });
        busyWork->markOver();
    });
}

void BusyState::finish() {
    const std::shared_ptr<Run> run = std::exchange(run_, nullptr);
    if (!run)
        return;
    endBusy();
    const QPointer<QWidget> focusBefore = std::exchange(focusBefore_, nullptr);
    const QPointer<QWidget> focusLostTo = focusedWidget();
    // A continuation may show a dialog, in whose event loop other work may start and end.
    ++finishing_;
    if (run->context)
        runGuarded(run->done);
    --finishing_;
    // After the continuation, which may have put the focus somewhere on purpose.
    if (!running_)
        giveFocusBack(focusBefore, focusLostTo);
    emit ended();
    // What waited for the work runs now, unless the continuation started more work.
    for (std::function<void()> &call : std::exchange(waiting_, {}))
        whenIdle(std::move(call));
}

void BusyState::endBusy() {
    qApp->removeEventFilter(this);
    progress_.reset();
    if (notRepainted_)
        notRepainted_->setUpdatesEnabled(true);
    notRepainted_ = nullptr;
    for (const QPointer<QWidget> &widget : std::exchange(heldBack_, {}))
        if (widget)
            widget->setEnabled(true);
    cursor_.reset();
    running_ = false;
}

QWidget *BusyState::focusedWidget() const {
    // The application's focus while the window or one of its dialogs is active; otherwise the
    // widget the window gives the focus to when it is activated again.
    if (QWidget *focused = QApplication::focusWidget())
        for (const QWidget *above = focused; above; above = above->parentWidget())
            if (above == window_)
                return focused;
    return window_->focusWidget();
}

void BusyState::whenIdle(std::function<void()> call) {
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (running_ || finishing_ > 0)
                waiting_.push_back(call);
            else
                call();
        },
        Qt::QueuedConnection);
}

bool BusyState::stop(std::chrono::milliseconds timeout) {
    return stop(std::optional(timeout));
}

void BusyState::stop() {
    stop(std::nullopt);
}

bool BusyState::stop(std::optional<std::chrono::milliseconds> timeout) {
    waiting_.clear();
    if (!run_)
        return true;
    run_->work->cancel();
    if (!run_->work->waitOver(timeout))
        return false;
    run_->future.waitForFinished();
    run_->gate.close();
    run_.reset();
    const QPointer<QWidget> focusLostTo = focusedWidget();
    endBusy();
    giveFocusBack(std::exchange(focusBefore_, nullptr), focusLostTo);
    return true;
}

void BusyState::giveFocusBack(const QPointer<QWidget> &before, const QPointer<QWidget> &lostTo) {
    // A surface shown disabled has handed the focus on, or dropped it; unless something has moved
    // it since, it goes back where it was.
    if (before && before != lostTo && focusedWidget() == lostTo.data() && before->isEnabled() &&
        before->isVisible())
        before->setFocus(Qt::OtherFocusReason);
}

bool BusyState::guards(QWidget *widget) const {
    if (progress_ && (widget == progress_.get() || progress_->isAncestorOf(widget)))
        return false;
    for (const QWidget *above = widget; above; above = above->parentWidget())
        if (above == window_)
            return true;
    return false;
}

bool BusyState::eventFilter(QObject *watched, QEvent *event) {
    if (!running_ || !watched->isWidgetType() || !guards(static_cast<QWidget *>(watched)))
        return false;
    const auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Close) {
        // The window's own close is its to decide; its dialogs stay until the work is over.
        if (!widget->isWindow() || widget == window_)
            return false;
        event->ignore();
        return true;
    }
    if (!isInput(event->type()))
        return false;
    // Taken as handled, so that no parent is offered it; a drag is refused.
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                      event->type() == QEvent::Drop;
    event->setAccepted(!drag);
    return true;
}
