#pragma once

#include <QObject>

#include <functional>

// Lets a function see the events of an object (or, installed on the application, of every object)
// before they are delivered. The hook lives as long as its owner.
using EventHookFunction = std::function<bool(QObject *watched, QEvent *event)>;
void installEventHook(QObject *target, QObject *owner, EventHookFunction hook);

class EventHook : public QObject {
    Q_OBJECT
public:
    EventHook(QObject *owner, EventHookFunction hook);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EventHookFunction hook_;
};
