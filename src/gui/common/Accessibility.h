#pragma once

#include <QAccessible>

#include <QLabel>

class QWidget;

// Gives a widget class of our own a standard accessible interface with the given role, so that
// screen readers can name and describe it through the desktop's accessibility bus.
void registerAccessibleRole(const char *className, QAccessible::Role role);

// A label that shows a changing reading (a note, a frequency, a chord). On the accessibility bus its
// name is what the reading is followed by the text shown, and its value is the text shown, so a
// screen reader reads "音名：E4", not just "音名"; each new text is announced as a change of both.
class ReadingLabel : public QLabel {
public:
    explicit ReadingLabel(const QString &what, QWidget *parent = nullptr);
    // Shows a new reading and announces it. (QLabel's own setText announces nothing for a label
    // whose name is set, so the pages call this one through their ReadingLabel pointers.)
    void setText(const QString &text);
    // What the reading is ("音名"); the accessible name is made of it and the text shown.
    const QString &what() const { return what_; }

private:
    QString what_;
};
