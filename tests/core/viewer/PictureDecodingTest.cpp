#include "PictureDecoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &picture, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(picture);
    return bytes;
}

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data) {
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(data.size()), bytes.data());
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(type + data), crc.data());
    return bytes + type + data + crc;
}

// A few bytes of PNG that claim a grey picture of width x height: a picture bomb.
QByteArray claimedPng(quint32 width, quint32 height) {
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits a sample; colour type 0, grey
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray(64, 'x')) +
           chunk("IEND", {});
}

// Photographs of 6000 x 6000 were refused by Qt's default allocation limit while 4000 x 4000
// passed; every size the library holds is shown now.
TEST(PictureDecodingTest, LargePicturesAreShown) {
    for (const int side : {4000, 6000}) {
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QImage shown = decodeStoredPicture(encoded(picture, "JPG"), "JPG");
        EXPECT_EQ(shown.size(), QSize(side, side));
        EXPECT_EQ(QColor(shown.pixel(side - 1, side - 1)).green(), QColor(Qt::darkCyan).green());
    }
}

// What a crafted file claims beyond the largest picture shown is refused from its header, before a
// single pixel is decoded; a damaged picture still names its decoder.
TEST(PictureDecodingTest, BombsAndDamageAreRefused) {
    const struct {
        const char *what;
        QByteArray bytes;
        const char *format;
        const char *said;
    } cases[] = {
        {"20000 x 20000", claimedPng(20000, 20000), "PNG", "无法读取PNG图片: 图片太大 (20000 x 20000 像素)"},
        {"a line of 2^30", claimedPng(1u << 30, 1), "PNG", "无法读取PNG图片"},
        {"damaged", QByteArray("\xff\xd8 not a picture"), "JPG", "无法读取JPG图片"},
    };
    for (const auto &c : cases) {
        try {
            decodeStoredPicture(c.bytes, c.format);
            ADD_FAILURE() << c.what << " was decoded";
        } catch (const std::runtime_error &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QString::fromUtf8(c.said)))
                << c.what << ": " << error.what();
        }
    }
    // Within the limit, the same kind of header is taken at its word (and then found damaged).
    try {
        decodeStoredPicture(claimedPng(100, 100), "PNG");
    } catch (const std::runtime_error &error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("太大"))) << error.what();
    }
}

} // namespace
