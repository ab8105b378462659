#pragma once

#include <QByteArray>
#include <QtGlobal>

// An unsigned little-endian field of a file's bytes, read by the test itself (WAVE headers).
inline quint32 field(const QByteArray &bytes, int at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}
