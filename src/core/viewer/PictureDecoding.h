#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The decoder for a stored extension (compared in lower case): "BMP", "JPG", "GIF", "PNG", or nullptr
// for any other extension, which the library cannot show.
const char *pictureFormatFor(const QString &extension);

// Decodes stored picture bytes with the given decoder. Throws with the decoder's message when the
// bytes are not such a picture.
QImage decodeStoredPicture(const QByteArray &bytes, const char *format);

// The extension that a picture's own bytes call for, told by their signature: ".jpg", ".gif",
// ".bmp", ".png", or empty for anything else.
QString extensionBySignature(const QByteArray &bytes);
