#include "WindowWheel.h"

#include "EventHook.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

void onWindowWheel(QWidget *window, std::function<void(int delta)> onWheel) {
    struct LastSeen {
        const QEvent *event = nullptr;
        quint64 timestamp = 0;
    };
    auto last = std::make_shared<LastSeen>();
    // An application filter sees a wheel event once for every widget it is offered to on its way
    // up; act on it once.
    installEventHook(QCoreApplication::instance(), window,
                     [window, last, onWheel = std::move(onWheel)](QObject *watched, QEvent *event) {
                         if (event->type() != QEvent::Wheel)
                             return false;
                         auto *wheel = static_cast<QWheelEvent *>(event);
                         auto *widget = qobject_cast<QWidget *>(watched);
                         if (!widget || widget->window() != window ||
                             (wheel == last->event && wheel->timestamp() == last->timestamp))
                             return false;
                         last->event = wheel;
                         last->timestamp = wheel->timestamp();
                         onWheel(wheel->angleDelta().y());
                         return false;
                     });
}
