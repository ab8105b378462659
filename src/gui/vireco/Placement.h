#pragma once

#include <QLabel>
#include <QLatin1String>

// Names a widget and puts it where the window's layout has it.
template <class Widget>
Widget *place(Widget *widget, const char *name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A caption at its place, as wide as its text.
inline QLabel *placeCaption(QWidget *parent, const QString &text, int left, int top) {
    auto *caption = new QLabel(text, parent);
    caption->move(left, top);
    caption->adjustSize();
    return caption;
}
