#pragma once

#include <QAccessible>

class QLabel;
class QWidget;

// Gives a widget class of our own a standard accessible interface with the given role, so that
// screen readers can name and describe it through the desktop's accessibility bus.
void registerAccessibleRole(const char *className, QAccessible::Role role);

// Makes a label that shows a changing reading (a note, a frequency, a chord) tell it on the
// accessibility bus: its name is its accessible name (what the reading is) followed by the text
// shown, and its value is the text shown, so a screen reader reads "音名：E4", not just "音名".
void exposeReading(QLabel *label);
