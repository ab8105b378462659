#pragma once

#include <QByteArray>
#include <QString>

// A query value as the web pages expect it, over the text's UTF-8 bytes: letters, digits and
// "*@._-$!'()" stay, a blank becomes "+", every other byte "%" and two upper-case hex digits.
QByteArray urlEncoded(const QString &text);
