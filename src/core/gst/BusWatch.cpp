#include "BusWatch.h"

#include <QSocketNotifier>

BusWatch::BusWatch(GstPtr<GstBus> bus, Handler handler) : bus_(std::move(bus)), handler_(std::move(handler)) {
    GPollFD poll{};
    gst_bus_get_pollfd(bus_.get(), &poll);
    notifier_ = std::make_unique<QSocketNotifier>(poll.fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { deliverPending(); });
}

BusWatch::~BusWatch() {
    *alive_ = false;
    notifier_->setEnabled(false);
    // Messages hold their sources, and through them the whole pipeline.
    gst_bus_set_flushing(bus_.get(), TRUE);
}

void BusWatch::deliverPending() {
    const std::shared_ptr<bool> alive = alive_;
    while (*alive) {
        const GstPtr<GstMessage> message(gst_bus_pop(bus_.get()));
        if (!message)
            return;
        // A copy: the handler may destroy this watch, and with it handler_.
        if (const Handler handler = handler_)
            handler(message.get());
    }
}
