#include "PdfPages.h"
#include "NodeOrder.h"
#include "NodeRecord.h"
#include "PdfFiles.h"
#include "PictureDecoding.h"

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
    const PdfDocument::Page first = document.render(0);
    const QImage second = document.render(1).picture;
    EXPECT_EQ(first.dotsPerInch, 200);
    EXPECT_TRUE(nearlyOfSize(first.picture.size(), a4Pixels(200)))
        << first.picture.width() << " x " << first.picture.height();
    EXPECT_EQ(second.size(), first.picture.size());
    EXPECT_NE(first.picture, second);
}

// A page too large to show at two hundred dots per inch (2.1 GB for a page of 100 inches, a dot
// for one of 200 before) is drawn at the whole dots per inch that keep it under the pixel limit
// and no side too long, and its note says so; the picture stored is one the viewer decodes. Poppler
// applies no UserUnit, so such a page is drawn at its size in points.
TEST(PdfPagesTest, ALargePageIsDrawnAtTheResolutionThatKeepsItShowable) {
    const struct {
        const char *what;
        QSizeF points;
        double userUnit;
        double dotsPerInch;
    } cases[] = {
        {"A4", QPageSize(QPageSize::A4).sizePoints(), 0, 200},
        {"A0", QPageSize(QPageSize::A0).sizePoints(), 0, 160},
        {"200 inches square", {14400, 14400}, 0, 31},
        {"a strip 200 inches long", {14400, 72}, 0, 163},
        {"UserUnit 75", {1000, 1000}, 75, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PdfDocument::Page page = PdfDocument(pagePdf(c.points, c.userUnit)).render(0);
        EXPECT_EQ(page.dotsPerInch, c.dotsPerInch);
        const QSize expected(int(std::lround(c.points.width() * c.dotsPerInch / 72)),
                             int(std::lround(c.points.height() * c.dotsPerInch / 72)));
        EXPECT_TRUE(nearlyOfSize(page.picture.size(), expected))
            << page.picture.width() << " x " << page.picture.height();
        EXPECT_LE(qint64(page.picture.width()) * page.picture.height(),
                  PdfDocument::largestPagePixels + 20000);
        EXPECT_LE(std::max(page.picture.width(), page.picture.height()), PdfDocument::longestPageSide);

        const PagePicture stored = encodePagePicture(page.picture);
        QBuffer buffer;
        buffer.setData(stored.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader(&buffer).size(), page.picture.size());
        EXPECT_EQ(decodeStoredPicture(stored.bytes, pictureFormatFor(stored.extension)).size(),
                  page.picture.size());
    }
    EXPECT_EQ(pdfPageNote(QStringLiteral("Big.pdf"), 3, 31),
              QStringLiteral("Big.pdf 第3页 (页面很大, 按每英寸 31 点存为图片)"));
    EXPECT_EQ(pdfPageNote(QStringLiteral("Big.pdf"), 3, 200), QStringLiteral("Big.pdf 第3页"));
}

// What a renderer gives when it cannot draw a page as large as asked is a dot, which is refused.
TEST(PdfPagesTest, ADrawingMustHaveThePagesSize) {
    const QSizeF a4 = QPageSize(QPageSize::A4).sizePoints();
    const struct {
        QSize drawn;
        QSizeF points;
        double dotsPerInch;
        bool accepted;
    } cases[] = {
        {{1, 1}, {14400, 14400}, 200, false}, {{6200, 6200}, {14400, 14400}, 31, true},
        {{1653, 2339}, a4, 200, true},        {{1652, 2338}, a4, 200, true},
        {{1650, 2339}, a4, 200, false},       {{1, 1}, {0.01, 0.01}, 200, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(drawnToSize(c.drawn, c.points, c.dotsPerInch), c.accepted)
            << c.drawn.width() << " x " << c.drawn.height() << " at " << c.dotsPerInch;
    EXPECT_EQ(pageResolution(a4), 200);
    EXPECT_EQ(pageResolution({14400, 14400}), 31);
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
        {"score page", PdfDocument(scorePdf(1)).render(0).picture, QStringLiteral(".png"), "png"},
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
