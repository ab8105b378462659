#pragma once

#include "GstPtr.h"

#include <functional>
#include <memory>

class QSocketNotifier;

// Delivers a bus's messages on the thread that made the watch, from its event loop: the bus's poll
// descriptor wakes a socket notifier, so it works under any Qt event dispatcher. No handler runs on
// a streaming thread, and no message piles up on a bus nobody reads. The handler may destroy the
// watch; the messages still queued then go with the bus.
class BusWatch {
public:
    using Handler = std::function<void(GstMessage *message)>;
    BusWatch(GstPtr<GstBus> bus, Handler handler);
    ~BusWatch();
    BusWatch(const BusWatch &) = delete;
    BusWatch &operator=(const BusWatch &) = delete;

    // Hands every message waiting now to the handler; the notifier calls this, and so may a caller
    // that must not wait for the event loop.
    void deliverPending();

private:
    GstPtr<GstBus> bus_;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
