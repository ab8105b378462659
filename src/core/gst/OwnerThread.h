#pragma once

#include <QMetaObject>
#include <QPointer>

#include <utility>

// The one crossing from GStreamer's streaming threads (or any other thread) to the thread that owns
// an object: f(owner) is queued there and runs later, unless the owner is gone by then. Callbacks on
// streaming threads hand their results over this way and touch nothing else of the owner.
template <class Owner, class F> void postToOwner(const QPointer<Owner> &owner, F &&f) {
    Owner *target = owner.data();
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target,
        [owner, f = std::forward<F>(f)]() mutable {
            if (owner)
                f(owner.data());
        },
        Qt::QueuedConnection);
}
