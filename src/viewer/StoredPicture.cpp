/*
 * Reads the row fields needed to show a node and decodes stored picture bytes. pictureFormatFor
 * turns a stored extension into the format name that decodeStoredPicture then forces on the
 * reader.
 */
#include "StoredPicture.h"

#include <QBuffer>
#include <QImageReader>

#include <stdexcept>

std::optional<ShownRow> readShownRow(db::Connection &library, int id) {
    // Folders never read the Pic column.
    db::Statement query = library.prepare(
        "SELECT Note, Folder, Ext, CASE WHEN Folder = 0 THEN Pic END FROM PData WHERE ID = ?1");
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return ShownRow{query.text(0), static_cast<int>(query.integer(1)), query.text(2), query.blob(3)};
}

const char *pictureFormatFor(const QString &extension) {
    const QString lower = extension.toLower();
    if (lower == QLatin1String(".bmp"))
        return "BMP";
    if (lower == QLatin1String(".jpg"))
        return "JPG";
    if (lower == QLatin1String(".gif"))
        return "GIF";
    // Other extensions, such as ".jpeg" or ".png", get nullptr.
    return nullptr;
}

QImage decodeStoredPicture(const QByteArray &bytes, const char *format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The decoder is fixed by the extension, so bytes in another format fail rather than being
    // decoded as what they actually are.
    reader.setDecideFormatFromContent(false);
    // Orientation metadata is ignored, so the picture comes back exactly as it is stored.
    reader.setAutoTransform(false);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(QStringLiteral("无法读取%1图片: %2")
                                     .arg(QString::fromLatin1(format), reader.errorString())
                                     .toStdString());
    return picture;
}
