#pragma once

#include <QCursor>
#include <QList>

// Shows the hourglass cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Takes the hourglass away for as long as it lives, however many are shown, and puts them back
// after: a dialog waits on the user, not on the program.
class WaitCursorPause {
public:
    WaitCursorPause();
    ~WaitCursorPause();
    WaitCursorPause(const WaitCursorPause &) = delete;
    WaitCursorPause &operator=(const WaitCursorPause &) = delete;

private:
    QList<QCursor> paused_;
};
