/*
 * Wraps a function as an event filter parented to owner; when the function answers true, the event
 * is swallowed.
 */
#include "EventHook.h"

EventHook::EventHook(QObject *owner, EventHookFunction hook) : QObject(owner), hook_(std::move(hook)) {}

bool EventHook::eventFilter(QObject *watched, QEvent *event) {
    return hook_(watched, event);
}

void installEventHook(QObject *target, QObject *owner, EventHookFunction hook) {
    target->installEventFilter(new EventHook(owner, std::move(hook)));
}
