#include "VideoArea.h"

#include "Accessibility.h"

#include <QPainter>

VideoArea::VideoArea(QWidget *parent) : QWidget(parent) {
    static const bool registered = (registerAccessibleRole("VideoArea", QAccessible::Animation), true);
    Q_UNUSED(registered);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("视频"));
}

void VideoArea::showFrame(const QImage &frame) {
    frame_ = frame;
    update();
}

void VideoArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    QRect target(QPoint(0, 0), frame_.size().scaled(size(), Qt::KeepAspectRatio));
    target.moveCenter(rect().center());
    painter.drawImage(target, frame_);
}
