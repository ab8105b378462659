#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>
#include <QSizeF>

#include <cmath>
#include <functional>

// PDF files for tests, written with Qt's own PDF writer, never with the code under test.

// A4 pages at 300 dots per inch, each drawn by draw(painter, page number from 1).
inline QByteArray a4Pdf(int pages, const std::function<void(QPainter &, int)> &draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        draw(painter, page);
    }
    painter.end();
    return bytes;
}

// Pages drawn differently: page n has n thick bars across it and its number in large type, below
// staff lines like a score's.
inline QByteArray scorePdf(int pages) {
    return a4Pdf(pages, [](QPainter &painter, int page) {
        QFont font = painter.font();
        font.setPixelSize(120);
        painter.setFont(font);
        painter.drawText(QRect(150, 100, 2000, 200), Qt::AlignLeft, QString::number(page));
        for (int staff = 0; staff < 10; ++staff)
            for (int line = 0; line < 6; ++line)
                painter.drawLine(150, 500 + staff * 300 + line * 25, 2300, 500 + staff * 300 + line * 25);
        for (int bar = 0; bar < page; ++bar)
            painter.fillRect(150 + bar * 100, 3300, 60, 200, Qt::black);
    });
}

// The size in pixels of an A4 page drawn at dotsPerInch; a renderer may round either way.
inline QSize a4Pixels(int dotsPerInch) {
    const QSize points = QPageSize(QPageSize::A4).sizePoints();
    return {static_cast<int>(std::lround(points.width() * dotsPerInch / 72.0)),
            static_cast<int>(std::lround(points.height() * dotsPerInch / 72.0))};
}

// A PDF of no page at all: a catalogue whose page tree is empty.
inline QByteArray emptyPdf() {
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
           "trailer << /Root 1 0 R >>\n"
           "%%EOF\n";
}

// One page of the size given in points, written by hand (Qt's writer keeps pages within the usual
// sizes): a black frame and a diagonal, and a /UserUnit when userUnit is given.
inline QByteArray pagePdf(QSizeF points, double userUnit = 0) {
    const QByteArray width = QByteArray::number(points.width());
    const QByteArray height = QByteArray::number(points.height());
    const QByteArray content = "0 g 4 w 10 10 " + QByteArray::number(points.width() - 20) + " " +
                               QByteArray::number(points.height() - 20) + " re S 0 0 m " + width + " " +
                               height + " l S";
    QByteArray page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height + "] /Contents 4 0 R";
    if (userUnit > 0)
        page += " /UserUnit " + QByteArray::number(userUnit);
    page += " >>";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    QByteArray pdf = "%PDF-1.6\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}
