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
    if (lower == QLatin1String(".png"))
        return "PNG";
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

QString extensionBySignature(const QByteArray &bytes) {
    if (bytes.startsWith("\xff\xd8"))
        return QStringLiteral(".jpg");
    if (bytes.startsWith("GI"))
        return QStringLiteral(".gif");
    if (bytes.startsWith("BM"))
        return QStringLiteral(".bmp");
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return QStringLiteral(".png");
    return {};
}
