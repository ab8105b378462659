#pragma once

#include <QByteArray>
#include <QImage>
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

    // Throws PdfUnreadable when the bytes cannot be read as a PDF, or only with a password, or
    // hold no page.
    explicit PdfDocument(const QByteArray &bytes);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    int pageCount() const;
    // The page (counted from 0) at dotsPerInch, smoothed. Throws PdfUnreadable when it cannot be
    // drawn, or was given up because abandon turned true meanwhile.
    QImage render(int index, const std::atomic<bool> *abandon = nullptr) const;

private:
    std::unique_ptr<Poppler::Document> document_;
};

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
// "<name>", "第<n>页", "<name>.pdf 第<n>页".
QString pdfFolderName(const QString &fileName);
// The page name with its number widened to width digits (for sorting) when width is given.
QString pdfPageName(int number, int width = 0);
// The page number a name made by pdfPageName stands for; nullopt for any other name.
std::optional<int> pdfPageNumber(const QString &name);
QString pdfPageNote(const QString &fileName, int number);
