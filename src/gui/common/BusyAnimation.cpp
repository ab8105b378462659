/*
 * A widget that paints a folder on the left and, on the right, a second folder or a grey box, with
 * a page moving along an arc between them. When active, a 60 ms timer steps through 24 frames in a
 * cycle. The accessible Animation role is registered with the first instance.
 */
#include "BusyAnimation.h"

#include "Accessibility.h"

#include <QPainter>

BusyAnimation::BusyAnimation(QWidget *parent) : QWidget(parent) {
    // A function-local static, so the class's role is registered once, however many animations are
    // made.
    static const bool registered = (registerAccessibleRole("BusyAnimation", QAccessible::Animation), true);
    Q_UNUSED(registered);
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, &BusyAnimation::advance);
}

void BusyAnimation::setKind(Kind kind) {
    kind_ = kind;
    update();
}

void BusyAnimation::setActive(bool active) {
    if (active)
        timer_.start();
    else
        timer_.stop();
}

void BusyAnimation::advance() {
    // Cycles: frame 23 is followed by frame 0.
    frame_ = (frame_ + 1) % frameCount;
    update();
}

void BusyAnimation::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    const int h = height();
    const QRectF source(8, h / 2.0 - 14, 34, 26);
    const QRectF target(width() - 42, h / 2.0 - 14, 34, 26);

    auto drawFolder = [&](const QRectF &box) {
        painter.setPen(colors.color(QPalette::WindowText));
        painter.setBrush(QColor(0xf0, 0xc8, 0x50));
        painter.drawRect(box);
        painter.drawRect(QRectF(box.left(), box.top() - 5, box.width() / 2.5, 5));
    };
    drawFolder(source);
    if (kind_ == Kind::CopyFiles) {
        drawFolder(target);
    } else {
        painter.setBrush(colors.color(QPalette::Mid));
        painter.drawRect(target.adjusted(6, 0, -6, 0));
    }

    // A page travelling along an arc from the source to the target.
    const double t = static_cast<double>(frame_) / (frameCount - 1);
    // t runs from 0 at frame 0 to 1 at frame 23. The page starts at the source's right edge and
    // stops 14 pixels, its own width, short of the target's left edge.
    const double x = source.right() + t * (target.left() - source.right() - 14);
    // 4t(1 − t) is 0 at both ends and 1 at t = 0.5, so the page rises 14 pixels at mid-flight.
    const double y = h / 2.0 - 10 - 14 * 4 * t * (1 - t);
    painter.setBrush(colors.color(QPalette::Base));
    painter.drawRect(QRectF(x, y, 14, 18));
}
