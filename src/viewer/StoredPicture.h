#pragma once

#include "Database.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// What showing a node needs of its row.
struct ShownRow {
    QString Note;
    int Folder = 0;
    QString Ext;
    QByteArray Pic; // empty for folders: their bytes are never read
};

// nullopt when no row has that ID.
std::optional<ShownRow> readShownRow(db::Connection &library, int id);

// The decoder for a stored extension (compared in lower case): "BMP", "JPG", "GIF", or nullptr
// for any other extension, which the library cannot show.
const char *pictureFormatFor(const QString &extension);

// Decodes stored picture bytes with the given decoder. Throws with the decoder's message when the
// bytes are not such a picture.
QImage decodeStoredPicture(const QByteArray &bytes, const char *format);
