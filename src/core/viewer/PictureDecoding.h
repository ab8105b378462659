#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The decoder for a stored extension (compared in lower case): "BMP", "JPG", "GIF", "PNG", or nullptr
// for any other extension, which the library cannot show.
const char *pictureFormatFor(const QString &extension);

// The largest picture shown, in pixels: more than any page the library draws from a PDF (about 40
// million) and than a photograph of 6000 x 6000, far less than the size a few bytes of a crafted
// file can claim.
inline constexpr qint64 largestShownPixels = qint64(64) << 20;

// Raises Qt's image allocation limit, once for the whole program, to take pictures of
// largestShownPixels: its default refuses more than about 32 million. The window calls it as it is
// made, before any worker decodes, so that no reader sees the limit change under it.
void allowShownPictureSizes();

// Decodes stored or downloaded picture bytes with the given decoder. Throws with the decoder's
// message when the bytes are not such a picture, and without decoding anything when the picture
// claims more than largestShownPixels (allowShownPictureSizes is made sure of first).
QImage decodeStoredPicture(const QByteArray &bytes, const char *format);

// The extension that a picture's own bytes call for, told by their signature: ".jpg", ".gif",
// ".bmp", ".png", or empty for anything else.
QString extensionBySignature(const QByteArray &bytes);
