#include "CallbackGate.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>

struct CallbackLink::State {
    std::mutex mutex; // held while posting and while closing
    QObject *receiver = nullptr;
    std::atomic<bool> open{true};
};

void CallbackLink::post(std::function<void()> call) const {
    if (!state_)
        return;
    const std::lock_guard lock(state_->mutex);
    if (!state_->open)
        return;
    // The receiver cannot be torn down while the lock is held: its gate closes under the same lock
    // first. The call checks again where it runs, for posts that were queued before the close.
    QMetaObject::invokeMethod(
        state_->receiver,
        [state = state_, call = std::move(call)] {
            if (state->open)
                call();
        },
        Qt::QueuedConnection);
}

bool CallbackLink::isOpen() const {
    return state_ && state_->open;
}

CallbackGate::CallbackGate(QObject *receiver) : link_(std::make_shared<CallbackLink::State>()) {
    link_.state_->receiver = receiver;
}

CallbackGate::~CallbackGate() {
    close();
}

void CallbackGate::close() {
    const std::lock_guard lock(link_.state_->mutex);
    link_.state_->open = false;
}
