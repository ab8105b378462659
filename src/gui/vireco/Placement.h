#pragma once

#include <QLatin1String>

// Names a widget and puts it where the window's layout has it.
template <class Widget>
Widget *place(Widget *widget, const char *name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}
