#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Poppler {
class Document;
}

// A PDF file's pages as score pictures.

// Why a PDF gives no pictures: it needs a password, it is damaged or it has no page. The message
// says which, without the file's name, which the caller knows.
class PdfUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open PDF document. A document is used by one thread at a time; threads that render side by
// side open one each.
class PdfDocument {
public:
    static constexpr int dotsPerInch = 200;
    // A page that would be larger than this at dotsPerInch is drawn at the resolution that fits:
    // the viewer shows pictures of up to 64 Mi pixels, and a drawing far beyond that would only
    // fill the memory.
    static constexpr qint64 largestPagePixels = 40'000'000;
    // No side longer than this either, which is as far as a picture's coordinates reach everywhere.
    static constexpr int longestPageSide = 32767;

    struct Page {
        QImage picture;
        double dotsPerInch = PdfDocument::dotsPerInch;
    };

    // Throws PdfUnreadable when the bytes cannot be read as a PDF, or only with a password, or
    // hold no page.
    explicit PdfDocument(const QByteArray &bytes);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    int pageCount() const;
    // The page (counted from 0) at the resolution pageResolution gives for its size, smoothed.
    // Throws PdfUnreadable when it cannot be drawn, or not at the page's size, or was given up
    // because abandon turned true meanwhile.
    Page render(int index, const std::atomic<bool> *abandon = nullptr) const;

private:
    std::unique_ptr<Poppler::Document> document_;
};

// The resolution a page of this size (in points) is drawn at: dotsPerInch, or for a page too
// large for that the whole dots per inch that keep it within largestPagePixels and
// longestPageSide (less than one only for a page of many yards).
double pageResolution(QSizeF points);
// Whether a drawing has the size of the page at that resolution, give or take the pixel a renderer
// may round by. A renderer that cannot draw a page that large gives a dot instead.
bool drawnToSize(QSize drawn, QSizeF points, double dotsPerInch);

// A page picture as the library stores it: its bytes and their extension, ".png" or ".jpg".
struct PagePicture {
    QByteArray bytes;
    QString extension;
};

inline constexpr int pageJpegQuality = 90;

// The smaller of a PNG and a JPEG of quality pageJpegQuality. A page without colour is written in
// grey, which loses nothing and keeps a third of the bytes.
PagePicture encodePagePicture(const QImage &page);

// The name of the folder a PDF becomes, the name and note of its page number (from 1):
// "<name>", "第<n>页", "<name>.pdf 第<n>页"; the note of a page drawn at a lower resolution than
// dotsPerInch says so.
QString pdfFolderName(const QString &fileName);
// The page name with its number widened to width digits (for sorting) when width is given.
QString pdfPageName(int number, int width = 0);
// The page number a name made by pdfPageName stands for; nullopt for any other name.
std::optional<int> pdfPageNumber(const QString &name);
QString pdfPageNote(const QString &fileName, int number, double dotsPerInch = PdfDocument::dotsPerInch);
