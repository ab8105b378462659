#pragma once

#include <QObject>

#include <functional>

class QAbstractScrollArea;
class QWidget;

// Calls onWheel(vertical delta) once for every turn of the wheel anywhere in the window, before the
// widget under the mouse gets its own wheel handling (the event is not consumed). Turns without a
// vertical part (a tilted wheel, the end of a touchpad gesture) are not wheel turns.
void onWindowWheel(QWidget *window, std::function<void(int delta)> onWheel);

// The area that the window's wheel handler scrolls: its viewport and scroll bars no longer scroll it
// themselves on a vertical turn, so that one turn moves it by the window's line and no more.
// Horizontal turns keep scrolling it sideways.
void leaveWheelToWindow(QAbstractScrollArea *area);
