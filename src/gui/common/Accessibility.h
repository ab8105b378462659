#pragma once

#include <QAccessible>

class QWidget;

// Gives a widget class of our own a standard accessible interface with the given role, so that
// screen readers can name and describe it through the desktop's accessibility bus.
void registerAccessibleRole(const char *className, QAccessible::Role role);
