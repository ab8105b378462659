#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// File names here are bytes. Names made on a Chinese Windows system and unpacked as they were are
// GB18030 (GBK) bytes, not UTF-8; such a name is still read through its own bytes.

// The name as text: as UTF-8 when its bytes are valid UTF-8, else as GB18030; nullopt when they
// are neither.
std::optional<QString> decodeFileName(const QByteArray &name);

// A path decoded one component at a time, so that a GB18030 name may sit in a UTF-8 folder;
// nullopt when a component cannot be decoded.
std::optional<QString> decodeFilePath(const QByteArray &path);

// A path as a user can read it in a message: each component decoded where it can be, its bytes
// escaped (escapedBytes) where it cannot.
QString readableFilePath(const QByteArray &path);

// Bytes as a user can read them in a message: printable ASCII as it stands, every other byte (and
// the backslash) as \xHH.
QString escapedBytes(const QByteArray &bytes);
