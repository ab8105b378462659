#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>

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
