/*
 * Maps extensions and byte signatures to Qt decoder names, and decodes stored bytes with a size
 * guard. decodeStoredPicture first makes sure the raised allocation limit is set. It then reads
 * the header's claimed size and refuses an oversize picture before decoding any pixel.
 */
#include "PictureDecoding.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>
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

void allowShownPictureSizes() {
    // Four bytes a pixel, as the decoders hold a colour picture; the limit is in megabytes.
    static std::once_flag raised;
    // 64 × 2^20 pixels at four bytes each is 256 × 2^20 bytes, so the limit set is 256 megabytes;
    // call_once keeps later calls from setting it again.
    std::call_once(raised, [] { QImageReader::setAllocationLimit(int(largestShownPixels * 4 >> 20)); });
}

QImage decodeStoredPicture(const QByteArray &bytes, const char *format) {
    allowShownPictureSizes();

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The given format is used as it is, so bytes of another format fail instead of going to
    // another decoder; no orientation transform is applied.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const auto failure = [format](const QString &reason) {
        return std::runtime_error(
            QStringLiteral("无法读取%1图片: %2").arg(QString::fromLatin1(format), reason).toStdString());
    };
    // The size the file claims, read from its header before any pixel is.
    if (const QSize claimed = reader.size();
        claimed.isValid() && qint64(claimed.width()) * claimed.height() > largestShownPixels)
        throw failure(QStringLiteral("图片太大 (%1 x %2 像素)").arg(claimed.width()).arg(claimed.height()));
    QImage picture = reader.read();
    if (picture.isNull())
        throw failure(reader.errorString());
    return picture;
}

QString extensionBySignature(const QByteArray &bytes) {
    // Only leading bytes are compared, in this order; empty or short input matches nothing and
    // gives an empty string.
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
