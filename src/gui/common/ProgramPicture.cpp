#include "ProgramPicture.h"

#include <QPainter>
#include <QPainterPath>

QImage programPicture(int size) {
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn on a 64-unit grid and scaled, so every size has the same shape.
    painter.scale(size / 64.0, size / 64.0);

    QLinearGradient background(0, 0, 0, 64);
    background.setColorAt(0, QColor(0xc8, 0x8a, 0x4a));
    background.setColorAt(1, QColor(0x8b, 0x55, 0x26));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);

    // The guitar lies on the diagonal: neck to the upper right, body to the lower left.
    painter.translate(32, 32);
    painter.rotate(-45);
    painter.setBrush(QColor(0x3b, 0x24, 0x12));
    painter.drawRoundedRect(QRectF(-3, -30, 6, 30), 1.5, 1.5); // neck
    painter.drawRect(QRectF(-4.5, -33, 9, 6));                 // head
    QPainterPath body;
    body.addEllipse(QPointF(0, 6), 11, 10);
    body.addEllipse(QPointF(0, 18), 14, 12);
    painter.setBrush(QColor(0xf6, 0xe3, 0xc0));
    painter.drawPath(body.simplified());
    painter.setBrush(QColor(0x3b, 0x24, 0x12));
    painter.drawEllipse(QPointF(0, 9), 4, 4);  // sound hole
    painter.drawRect(QRectF(-6, 20, 12, 2.5)); // bridge
    painter.setPen(QPen(QColor(0xf6, 0xe3, 0xc0), 0.6));
    for (double x : {-1.6, 0.0, 1.6})
        painter.drawLine(QPointF(x, -30), QPointF(x, 21));
    return picture;
}
