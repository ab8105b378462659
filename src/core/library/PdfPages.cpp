/*
 * Turns PDF bytes into page pictures with Poppler. PdfDocument opens and checks the document, and
 * render draws one page at the resolution pageResolution picks, then checks with drawnToSize that
 * the drawing has the page's size. encodePagePicture keeps the smaller of a PNG and a JPEG of the
 * page. The rest make and parse page names and notes. A failure meant for the user is thrown as
 * PdfUnreadable.
 */
#include "PdfPages.h"

#include <QBuffer>
#include <QImageWriter>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// A buffer that takes no more than limit bytes: a PNG that has grown past the JPEG already at hand
// fails there, without being written to its end.
class LimitedBuffer final : public QBuffer {
public:
    LimitedBuffer(QByteArray *bytes, qint64 limit) : QBuffer(bytes), limit_(limit) {}

protected:
    qint64 writeData(const char *data, qint64 length) override {
        // Refusing the write makes QImageWriter fail. With a limit of the JPEG's size minus one, a
        // PNG as large as the JPEG or larger is given up partway.
        if (size() + length > limit_)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 limit_;
};

QByteArray encoded(const QImage &picture, const char *format, int quality, qint64 limit) {
    QByteArray bytes;
    LimitedBuffer buffer(&bytes, limit);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // Any failed write, including one stopped by the limit, answers an empty array, which the
    // caller reads as no picture in that format.
    if (!writer.write(picture))
        return {};
    return bytes;
}

// Poppler's own complaints about a damaged file would only reach the terminal; the user is told
// why a file gives no pages instead.
std::unique_ptr<Poppler::Document> quietlyLoaded(const QByteArray &bytes) {
    static std::once_flag quieted;
    // call_once, because worker threads may load documents at the same time and the handler is
    // process-wide.
    std::call_once(quieted,
                   [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, {}); });
    return Poppler::Document::loadFromData(bytes);
}

} // namespace

PdfDocument::PdfDocument(const QByteArray &bytes) : document_(quietlyLoaded(bytes)) {
    // The null, locked and empty checks come in that order, since a null document cannot be asked
    // whether it is locked.
    if (!document_)
        throw PdfUnreadable("文件已损坏或不是 PDF 文件");
    if (document_->isLocked())
        throw PdfUnreadable("文件已加密, 需要密码才能打开");
    if (document_->numPages() <= 0)
        throw PdfUnreadable("文件里没有任何页面");
    document_->setRenderHint(Poppler::Document::Antialiasing);
    document_->setRenderHint(Poppler::Document::TextAntialiasing);
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return document_->numPages();
}

PdfDocument::Page PdfDocument::render(int index, const std::atomic<bool> *abandon) const {
    const std::unique_ptr<Poppler::Page> page(document_->page(index));
    const auto unreadable = [index] {
        return PdfUnreadable(QStringLiteral("第%1页无法显示").arg(index + 1).toStdString());
    };
    if (!page)
        throw unreadable();
    const auto abandoned = [](const QVariant &flag) {
        // The flag travels through the QVariant as an integer. A null abandon gives a null
        // pointer, which never gives up.
        const auto *set = reinterpret_cast<const std::atomic<bool> *>(flag.value<quintptr>());
        return set && set->load();
    };
    const QSizeF points = page->pageSizeF();
    Page drawn;
    drawn.dotsPerInch = pageResolution(points);
    // A render given up through abandoned comes back as a null image and is thrown like any
    // failure.
    drawn.picture = page->renderToImage(drawn.dotsPerInch, drawn.dotsPerInch, -1, -1, -1, -1,
                                        Poppler::Page::Rotate0, nullptr, nullptr, abandoned,
                                        QVariant::fromValue(reinterpret_cast<quintptr>(abandon)));
    if (drawn.picture.isNull())
        throw unreadable();
    // A page too large for the renderer can come back as a small image rather than a null one;
    // this check catches that. Points are turned into inches by dividing by 72.
    if (!drawnToSize(drawn.picture.size(), points, drawn.dotsPerInch))
        throw PdfUnreadable(QStringLiteral("第%1页无法显示: 页面有 %2 x %3 英寸, 只画出了 %4 x %5 像素")
                                .arg(index + 1)
                                .arg(points.width() / 72.0, 0, 'f', 1)
                                .arg(points.height() / 72.0, 0, 'f', 1)
                                .arg(drawn.picture.width())
                                .arg(drawn.picture.height())
                                .toStdString());
    return drawn;
}

// Example: a 100 x 100 inch page gives sqrt(40,000,000 / 10,000) ≈ 63.2 and 32767 / 100 ≈ 327, so
// the result is floor(63.2) = 63. An A4 page (595 x 842 points, about 3.9 M pixels at 200) stays
// at 200.
double pageResolution(QSizeF points) {
    const double width = points.width() / 72.0;
    const double height = points.height() / 72.0;
    double resolution = PdfDocument::dotsPerInch;
    if (width > 0 && height > 0) {
        resolution =
            std::min(resolution, std::sqrt(double(PdfDocument::largestPagePixels) / (width * height)));
        resolution = std::min(resolution, PdfDocument::longestPageSide / std::max(width, height));
    }
    // Flooring only lowers the value, so the limits still hold. Below 1 it is kept as it is, since
    // the floor would be 0.
    return resolution >= 1 ? std::floor(resolution) : resolution;
}

bool drawnToSize(QSize drawn, QSizeF points, double dotsPerInch) {
    const auto near = [](int pixels, double length) {
        // A side shorter than one pixel is still expected to be drawn as one pixel.
        return std::abs(pixels - std::max(1.0, length)) <= 1.0;
    };
    return near(drawn.width(), points.width() * dotsPerInch / 72.0) &&
           near(drawn.height(), points.height() * dotsPerInch / 72.0);
}

PagePicture encodePagePicture(const QImage &page) {
    // A page with no colour is turned into 8-bit grey before either format is written.
    const QImage picture = page.allGray() ? page.convertToFormat(QImage::Format_Grayscale8) : page;
    QByteArray jpeg = encoded(picture, "JPG", pageJpegQuality, std::numeric_limits<qint64>::max());
    // The PNG is written only as far as it stays smaller than the JPEG.
    QByteArray png =
        encoded(picture, "PNG", -1, jpeg.isEmpty() ? std::numeric_limits<qint64>::max() : jpeg.size() - 1);
    if (!png.isEmpty())
        return {std::move(png), QStringLiteral(".png")};
    if (jpeg.isEmpty())
        throw PdfUnreadable("页面无法保存为图片");
    return {std::move(jpeg), QStringLiteral(".jpg")};
}

QString pdfFolderName(const QString &fileName) {
    // The name is taken to end in a four-character extension such as ".pdf".
    return fileName.chopped(4);
}

QString pdfPageName(int number, int width) {
    // A width of 0 adds no padding. Number 7 with width 3 gives the digits "007".
    return QStringLiteral("第%1页").arg(number, width, 10, QLatin1Char('0'));
}

std::optional<int> pdfPageNumber(const QString &name) {
    // A size of at least 3 requires one digit or more between the two marks.
    if (name.size() < 3 || name.front() != u'第' || name.back() != u'页')
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(1, name.size() - 2);
    // Nine digits at most keep the value within int: 999,999,999 is below 2^31.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return digits.toInt();
}

QString pdfPageNote(const QString &fileName, int number, double dotsPerInch) {
    const QString note = QStringLiteral("%1 %2").arg(fileName, pdfPageName(number));
    // Only a page drawn below dotsPerInch gets the extra text.
    if (dotsPerInch >= PdfDocument::dotsPerInch)
        return note;
    // With 'g' and three significant digits, a resolution of 63 shows as "63" and 0.523 shows as
    // "0.523".
    return note + QStringLiteral(" (页面很大, 按每英寸 %1 点存为图片)").arg(dotsPerInch, 0, 'g', 3);
}
