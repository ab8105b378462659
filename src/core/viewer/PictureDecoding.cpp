#include "PictureDecoding.h"

#include <QBuffer>
#include <QImageReader>

#include <stdexcept>

const char *pictureFormatFor(const QString &extension) {
    const QString lower = extension.toLower();
    if (lower == QLatin1String(".bmp"))
        return "BMP";
    if (lower == QLatin1String(".jpg"))
        return "JPG";
    if (lower == QLatin1String(".gif"))
        return "GIF";
    return nullptr;
}

QImage decodeStoredPicture(const QByteArray &bytes, const char *format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(QStringLiteral("无法读取%1图片: %2")
                                     .arg(QString::fromLatin1(format), reader.errorString())
                                     .toStdString());
    return picture;
}
