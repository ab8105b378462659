/*
 * Wraps Qt's override-cursor stack: WaitCursor pushes one hourglass, and WaitCursorPause empties
 * the stack and rebuilds it afterwards.
 */
#include "WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

WaitCursorPause::WaitCursorPause() {
    while (const QCursor *shown = QGuiApplication::overrideCursor()) {
        // Prepending keeps the bottom cursor first, so the destructor pushes the cursors back in
        // their original order.
        paused_.prepend(*shown);
        QGuiApplication::restoreOverrideCursor();
    }
}

WaitCursorPause::~WaitCursorPause() {
    for (const QCursor &cursor : paused_)
        QGuiApplication::setOverrideCursor(cursor);
}
