#pragma once

#include "BusyAnimation.h"
#include "CallbackGate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

class TAviForm;
class WaitCursor;

// What long work sees of its window while it runs on a worker: whether the user has cancelled, and
// reports that run on the window's thread, in the order made and before the work's continuation.
class BusyWork : public std::enable_shared_from_this<BusyWork> {
public:
    // The work waits once this many of its reports are still to run on the window's thread, so that
    // what the window shows never lags far behind what the work has done.
    static constexpr int reportsAhead = 32;

    bool cancelled() const { return cancel_; }
    // How many of its reports are still to run on the window's thread.
    int reportsPending() const;
    // The flag itself, for operations that look at one as they go.
    const std::atomic<bool> &cancelFlag() const { return cancel_; }
    // The worker: runs call on the window's thread, unless the window has gone by then.
    void report(std::function<void()> call);
    // The worker: the progress dialog's file label shows text, as a report.
    void showFileName(const QString &text);

private:
    friend class BusyState;
    BusyWork(CallbackLink link, QObject *context, std::function<void(const QString &)> showName);
    // The window's thread.
    void cancel();
    // The worker, as its last step.
    void markOver();
    // The window's thread: waits for markOver, at most timeout when one is given.
    bool waitOver(std::optional<std::chrono::milliseconds> timeout);

    const CallbackLink link_;
    // Read on the window's thread only.
    const QPointer<QObject> context_;
    const std::function<void(const QString &)> showName_;
    std::atomic<bool> cancel_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int pending_ = 0;
    bool over_ = false;
};

// What work answered, or what it threw; get() rethrows that on the window's thread.
template <class T> struct BusyOutcome {
    std::optional<T> value;
    std::exception_ptr failure;
    T &get() {
        if (failure)
            std::rethrow_exception(failure);
        return *value;
    }
};
template <> struct BusyOutcome<void> {
    std::exception_ptr failure;
    void get() const {
        if (failure)
            std::rethrow_exception(failure);
    }
};

// The one busy state of a window and its dialogs. Long work runs on a worker, never in a nested
// event loop; while it runs, the window refuses every command: the given surfaces are shown
// disabled, and every mouse, wheel, key and drop event meant for the window or any of its widgets
// (a disabled one included, which would pass a click on to its parent) is swallowed before it is
// delivered, as is the closing of its dialogs. Only the progress dialog, with its cancel button,
// hears the user. The work's continuation then runs on the window's thread, once all of this is
// undone and the keyboard focus is back where it was.
class BusyState : public QObject {
    Q_OBJECT
public:
    struct Setup {
        // The progress dialog's caption; without one the hourglass alone says that work runs.
        QString caption = {};
        BusyAnimation::Kind animation = BusyAnimation::Kind::CopyFiles;
        bool showsFileName = true;
        bool cancellable = true;
        // Command surfaces shown disabled meanwhile.
        QList<QWidget *> heldBack = {};
        // A list being filled, not repainted until the work ends.
        QWidget *notRepainted = nullptr;
    };

    // The busy state of the window widget belongs to: the outermost window above it owns it, and its
    // dialogs share it.
    static BusyState &of(QWidget *widget);

    // Whether work runs (its continuation not yet begun).
    bool running() const { return running_; }
    // The progress dialog of the running work; nullptr when it has none or none runs.
    TAviForm *progress() const { return progress_.get(); }

    // Runs work(BusyWork &) on a worker; then, on the window's thread, done(BusyOutcome<result>) under
    // the handler guard, unless context has gone by then. Throws when other work runs.
    template <class Work, class Done> void run(QObject *context, const Setup &setup, Work work, Done done) {
        using Result = std::invoke_result_t<Work &, BusyWork &>;
        auto outcome = std::make_shared<BusyOutcome<Result>>();
        start(
            context, setup,
            [work = std::move(work), outcome](BusyWork &busy) mutable {
                try {
                    if constexpr (std::is_void_v<Result>)
                        work(busy);
                    else
                        outcome->value.emplace(work(busy));
                } catch (...) {
                    outcome->failure = std::current_exception();
                }
            },
            [done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
    }

    // Runs call from the event loop once no work runs, after the current event; calls made while
    // work runs wait for its end, in the order they came.
    void whenIdle(std::function<void()> call);

    // Cancels the running work and waits for its worker, at most timeout; true when no work runs any
    // more. The work's continuation and its reports still to run are dropped.
    bool stop(std::chrono::milliseconds timeout);
    // The same without a time limit.
    void stop();

    // Tests hold work at known points: step runs on the worker as each work starts and after each
    // report it makes.
    static void setWorkerStepForTests(std::function<void(const BusyWork &)> step);

signals:
    // Work has ended and its continuation has run.
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    ~BusyState() override;

private:
    explicit BusyState(QWidget *window);

    struct Run;
    bool stop(std::optional<std::chrono::milliseconds> timeout);
    void start(QObject *context, const Setup &setup, std::function<void(BusyWork &)> work,
               std::function<void()> done);
    void finish();
    void endBusy();
    bool guards(QWidget *widget) const;
    // The widget of the window (or of its dialogs) that has the keyboard focus.
    QWidget *focusedWidget() const;
    // Back to before, when the focus is still where the disabled surfaces let it go (lostTo).
    void giveFocusBack(const QPointer<QWidget> &before, const QPointer<QWidget> &lostTo);

    QWidget *window_;
    // One worker: work never runs beside other work, nor waits for threads that others keep busy.
    QThreadPool worker_;
    bool running_ = false;
    // Continuations running; one may run inside the dialog of another.
    int finishing_ = 0;
    std::shared_ptr<Run> run_;
    std::unique_ptr<TAviForm> progress_;
    std::unique_ptr<WaitCursor> cursor_;
    QList<QPointer<QWidget>> heldBack_;
    // Where the keyboard was when the work began: a surface shown disabled lets the focus go, and
    // it comes back there once the work is over.
    QPointer<QWidget> focusBefore_;
    QPointer<QWidget> notRepainted_;
    std::vector<std::function<void()>> waiting_;
};
