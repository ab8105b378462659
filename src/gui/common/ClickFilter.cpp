/*
 * Attaches filters that call an action when a chosen mouse event with the left button reaches a
 * widget. Each filter is parented to its widget, so it is deleted along with it. A scroll area
 * gets the filter on its viewport instead.
 */
#include "ClickFilter.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QWidget>

ClickFilter::ClickFilter(QObject *parent, QEvent::Type type, std::function<void()> action)
    : QObject(parent), type_(type), action_(std::move(action)) {}

bool ClickFilter::eventFilter(QObject *, QEvent *event) {
    // The cast holds because install's two callers give only mouse event types.
    if (event->type() == type_ && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        action_();
    // Returning false lets the event go on to the widget, so the action runs alongside normal
    // handling and never replaces it.
    return false;
}

namespace {
void install(QWidget *widget, QEvent::Type type, std::function<void()> action) {
    auto *filter = new ClickFilter(widget, type, std::move(action));
    // Scroll areas receive mouse events on their viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        area->viewport()->installEventFilter(filter);
    else
        widget->installEventFilter(filter);
}
} // namespace

void onClick(QWidget *widget, std::function<void()> action) {
    install(widget, QEvent::MouseButtonRelease, std::move(action));
}

void onDoubleClick(QWidget *widget, std::function<void()> action) {
    install(widget, QEvent::MouseButtonDblClick, std::move(action));
}
