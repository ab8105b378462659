#pragma once

#include <QObject>

#include <functional>
#include <memory>

// The one crossing from GStreamer's streaming threads (or any other thread) to the thread that owns
// an object. The owner holds a CallbackGate; callbacks on other threads hold CallbackLinks taken
// from it and post through them. A posted call runs on the owner's thread, and only while the gate
// is open: the owner closes it (or lets it go) before it is torn down, and from then on a post
// neither runs nor reaches the owner. Posting and closing exclude each other, so an owner that is
// being destroyed is never handed an event.
class CallbackLink {
public:
    CallbackLink() = default;
    // Any thread: queues call on the owner's thread. Dropped when the gate is closed, now or by the
    // time the call would run.
    void post(std::function<void()> call) const;
    bool isOpen() const;

private:
    friend class CallbackGate;
    struct State;
    explicit CallbackLink(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class CallbackGate {
public:
    // Calls posted through the gate run on receiver's thread.
    explicit CallbackGate(QObject *receiver);
    ~CallbackGate();
    CallbackGate(const CallbackGate &) = delete;
    CallbackGate &operator=(const CallbackGate &) = delete;

    CallbackLink link() const { return link_; }
    void post(std::function<void()> call) const { link_.post(std::move(call)); }
    // The owner's thread: nothing posted before or after runs. Closing twice is harmless.
    void close();
    bool isOpen() const { return link_.isOpen(); }

private:
    CallbackLink link_;
};
