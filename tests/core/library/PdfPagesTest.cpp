#include "PdfPages.h"
#include "NodeOrder.h"
#include "NodeRecord.h"
#include "PdfFiles.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Read back by Qt's image reader, the format told by the bytes themselves.
QImage readBack(const QByteArray &bytes, QByteArray *format = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

bool nearlyOfSize(QSize actual, QSize expected) {
    return std::abs(actual.width() - expected.width()) <= 1 &&
           std::abs(actual.height() - expected.height()) <= 1;
}

TEST(PdfPagesTest, EachPageIsDrawnAtTwoHundredDotsPerInch) {
    const PdfDocument document(scorePdf(2));
    ASSERT_EQ(document.pageCount(), 2);
    const QImage first = document.render(0);
    const QImage second = document.render(1);
    EXPECT_TRUE(nearlyOfSize(first.size(), a4Pixels(200))) << first.width() << " x " << first.height();
    EXPECT_EQ(second.size(), first.size());
    EXPECT_NE(first, second);
}

TEST(PdfPagesTest, APageIsStoredAsTheSmallerOfPngAndJpeg) {
    // A page of text and lines compresses best without loss; a photograph as a JPEG.
    QImage photo(800, 600, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, noise.bounded(256), y % 256));
    const struct {
        const char *what;
        QImage page;
        QString extension;
        QByteArray format;
    } cases[] = {
        {"score page", PdfDocument(scorePdf(1)).render(0), QStringLiteral(".png"), "png"},
        {"photograph", photo, QStringLiteral(".jpg"), "jpeg"},
    };
    for (const auto &c : cases) {
        const PagePicture stored = encodePagePicture(c.page);
        EXPECT_EQ(stored.extension, c.extension) << c.what;
        QByteArray format;
        const QImage read = readBack(stored.bytes, &format);
        EXPECT_EQ(format, c.format) << c.what;
        EXPECT_EQ(read.size(), c.page.size()) << c.what;
    }
    // The score page has no colour: its PNG is grey and loses nothing.
    const QImage page = cases[0].page;
    const QImage read = readBack(encodePagePicture(page).bytes);
    EXPECT_TRUE(read.isGrayscale());
    EXPECT_EQ(read.convertToFormat(QImage::Format_Grayscale8),
              page.convertToFormat(QImage::Format_Grayscale8));
}

TEST(PdfPagesTest, ADocumentThatGivesNoPageSaysWhy) {
    const struct {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"damaged", "%PDF-1.4\nthis is no longer a PDF", "文件已损坏或不是 PDF 文件"},
        {"not a PDF", QByteArray(1000, 'x'), "文件已损坏或不是 PDF 文件"},
        {"no page", emptyPdf(), "文件里没有任何页面"},
    };
    for (const auto &c : cases) {
        try {
            PdfDocument document(c.bytes);
            ADD_FAILURE() << c.what << " was opened with " << document.pageCount() << " pages";
        } catch (const PdfUnreadable &error) {
            EXPECT_STREQ(error.what(), c.reason) << c.what;
        }
    }
}

// The catalogue keeps a PDF's pages in page order (as every name that holds numbers).
TEST(PdfPagesTest, PagesSortByTheirNumbers) {
    const struct {
        const char *a, *b;
        bool aFirst;
    } cases[] = {
        {"第2页", "第10页", true},
        {"第10页", "第2页", false},
        {"第9页", "第9页", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compareNodes(PictureNode, NodeSortName(QString::fromUtf8(c.a)), PictureNode,
                               NodeSortName(QString::fromUtf8(c.b))),
                  c.aFirst)
            << c.a << " / " << c.b;
    EXPECT_EQ(pdfPageNumber(QStringLiteral("第17页")), 17);
    EXPECT_EQ(pdfPageNumber(QStringLiteral("第页")), std::nullopt);
    EXPECT_EQ(pdfPageNumber(QStringLiteral("第一页")), std::nullopt);
}

} // namespace
