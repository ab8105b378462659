#include "WindowWheel.h"

#include "EventHook.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Which deliveries of a wheel event are the turn itself. A turn from the window system reaches the
// widget under the mouse first (the only delivery marked spontaneous) and then, as the same event
// object, each parent in turn. A scroll area hands the event it got on its viewport on to its scroll
// bar, again as the same object, with the position still the viewport's. An event sent by the program
// reaches its receiver alone.
class TurnTracker {
public:
    bool isNewTurn(const QWheelEvent *wheel, const QWidget *receiver) {
        const bool sameEvent = wheel == last_ && wheel->timestamp() == timestamp_;
        const bool handedOn =
            sameEvent &&
            (fromSystem_ || (qobject_cast<const QScrollBar *>(receiver) && !isOwn(wheel, receiver)));
        if (!wheel->spontaneous() && handedOn)
            return false;
        last_ = wheel;
        timestamp_ = wheel->timestamp();
        fromSystem_ = wheel->spontaneous();
        return true;
    }

private:
    // Whether the event's position is given in the receiver's own coordinates.
    static bool isOwn(const QWheelEvent *wheel, const QWidget *receiver) {
        const QPointF offset = receiver->mapToGlobal(wheel->position()) - wheel->globalPosition();
        return offset.manhattanLength() < 1;
    }

    const QWheelEvent *last_ = nullptr;
    quint64 timestamp_ = 0;
    bool fromSystem_ = false;
};

bool isVerticalTurn(const QEvent *event) {
    return event->type() == QEvent::Wheel && static_cast<const QWheelEvent *>(event)->angleDelta().y() != 0;
}

} // namespace

void onWindowWheel(QWidget *window, std::function<void(int delta)> onWheel) {
    auto tracker = std::make_shared<TurnTracker>();
    // An application filter sees every delivery of every wheel event; the window acts once a turn.
    installEventHook(QCoreApplication::instance(), window,
                     [window, tracker, onWheel = std::move(onWheel)](QObject *watched, QEvent *event) {
                         if (event->type() != QEvent::Wheel)
                             return false;
                         auto *wheel = static_cast<QWheelEvent *>(event);
                         auto *widget = qobject_cast<QWidget *>(watched);
                         if (!widget || widget->window() != window || !tracker->isNewTurn(wheel, widget))
                             return false;
                         if (isVerticalTurn(wheel))
                             onWheel(wheel->angleDelta().y());
                         return false;
                     });
}

void leaveWheelToWindow(QAbstractScrollArea *area) {
    const auto swallowVerticalTurns = [](QObject *, QEvent *event) { return isVerticalTurn(event); };
    for (QWidget *part : {area->viewport(), static_cast<QWidget *>(area->verticalScrollBar()),
                          static_cast<QWidget *>(area->horizontalScrollBar())})
        installEventHook(part, area, swallowVerticalTurns);
}
