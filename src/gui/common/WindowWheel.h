#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Calls onWheel(vertical delta) once for every wheel turn anywhere in the window, before the
// widget under the mouse gets its own wheel handling (the event is not consumed).
void onWindowWheel(QWidget *window, std::function<void(int delta)> onWheel);
