/*
 * Paints the catalogue's three 16-pixel icons with QPainter and hands them out by kind. Kind 0
 * draws a sheet with a staff and a note, kind 1 a folder, and kind 2 the folder with a red padlock
 * over its lower right.
 */
#include "NodeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace {

void drawFolder(QPainter &painter) {
    painter.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1));
    painter.setBrush(QColor(0xf4, 0xc4, 0x4e));
    painter.drawRect(QRectF(1.5, 4.5, 13, 9));
    painter.drawRect(QRectF(1.5, 2.5, 5, 2));
}

void drawPicture(QPainter &painter) {
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(2.5, 1.5, 11, 13));
    // Five staff lines and a note.
    painter.setPen(QPen(QColor(0x30, 0x30, 0x90), 0.8));
    for (int line = 0; line < 5; ++line)
        painter.drawLine(QPointF(4, 4 + line * 1.6), QPointF(12, 4 + line * 1.6));
    painter.setBrush(QColor(0x30, 0x30, 0x90));
    painter.drawEllipse(QRectF(6, 10.5, 2.5, 2));
    painter.drawLine(QPointF(8.5, 11.5), QPointF(8.5, 7.5));
}

void drawLock(QPainter &painter) {
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(9, 6, 5, 6), 0, 180 * 16);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(QColor(0xb0, 0x2a, 0x2a));
    painter.drawRect(QRectF(8.5, 9.5, 6, 5));
}

QIcon makeIcon(int kind) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Kind 0 is the only kind without a folder; every other kind draws the folder, and only kind 2
    // adds the lock.
    if (kind == 0) {
        drawPicture(painter);
    } else {
        drawFolder(painter);
        if (kind == 2)
            drawLock(painter);
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon nodeIcon(int kind) {
    // Built once, on the first call, so the GUI application must exist by then for the pixmaps.
    static const std::array<QIcon, 3> icons{makeIcon(0), makeIcon(1), makeIcon(2)};
    // Any kind outside 0 to 2, for example -1 or 3, falls back to the picture icon.
    return icons.at(kind >= 0 && kind <= 2 ? kind : 0);
}
