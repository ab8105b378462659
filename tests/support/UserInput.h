#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

// The user's wheel turns and key presses, as real events.

enum class Delivery {
    Sent,      // sent by a program: reaches the widget under the mouse alone
    FromSystem // as the window system delivers it: that widget first, then its parents while they leave it
};

// One notch of the wheel (delta 120 away from the user, -120 towards) at a point of the window, sent to
// the widget under that point. Answers that widget.
inline QWidget *turnWheel(QWidget *window, QPoint at, int delta, Delivery delivery = Delivery::Sent) {
    QWidget *target = window->childAt(at);
    if (!target)
        target = window;
    const QPointF local = target->mapFrom(window, at);
    QWheelEvent turn(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    if (delivery == Delivery::FromSystem) {
        static quint64 clock = 0;
        turn.setTimestamp(++clock);
        QSpontaneKeyEvent::setSpontaneous(&turn);
        QApplication::instance()->notify(target, &turn);
    } else {
        QApplication::sendEvent(target, &turn);
    }
    return target;
}

// A point of the window in the middle of one of its widgets.
inline QPoint centreOf(QWidget *window, const QWidget *widget) {
    return widget->mapTo(window, widget->rect().center());
}

// A key pressed and released on a widget.
inline void pressKey(QWidget *receiver, int key, const QString &text = {},
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(receiver, &release);
}

// The Menu key or Shift+F10 pressed while the widget has the focus: the request reaches the widget
// itself, at a point inside it.
inline void menuKey(QWidget *focused) {
    const QPoint at = focused->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at));
    QApplication::sendEvent(focused, &request);
}

// The request for a context menu that follows a right click at a point of a widget.
inline void menuClick(QWidget *clicked, QPoint at) {
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, clicked->mapToGlobal(at));
    QApplication::sendEvent(clicked, &request);
}
