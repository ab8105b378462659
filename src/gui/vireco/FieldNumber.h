#pragma once

#include <QLineEdit>

// What the user typed in a field, read as a decimal number; the fallback when it is not one.
inline int fieldNumber(const QLineEdit *field, int fallback) {
    bool isNumber = false;
    const int number = field->text().trimmed().toInt(&isNumber, 10);
    return isNumber ? number : fallback;
}
