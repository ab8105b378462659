#pragma once

#include <QString>

// Names and passwords are limited in bytes of the Chinese national encoding (GB18030: ASCII one
// byte, a Chinese character two), as the library always counted them.
int gb18030Length(const QString &text);

// The longest start of text that fits in maxBytes, never splitting a character.
QString cutToBytes(const QString &text, int maxBytes);

inline constexpr int nodeNameBytes = 50;
inline constexpr int passwordBytes = 20;
