/*
 * Holds the latest frame and paints it into the widget. pictureRect is the single place the target
 * rectangle is worked out, and paintEvent draws into it. Zoom and fast-scaling setters store their
 * value and schedule a repaint. Mouse events are passed on as signals carrying positions in the
 * widget's own coordinates.
 */
#include "VideoArea.h"

#include "Accessibility.h"

#include <QMouseEvent>
#include <QPainter>

VideoArea::VideoArea(QWidget *parent) : QWidget(parent) {
    // A function-local static is initialised once, so the role is registered only when the first
    // area is constructed.
    static const bool registered = (registerAccessibleRole("VideoArea", QAccessible::Animation), true);
    Q_UNUSED(registered);
    // paintEvent fills the whole rectangle with black, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("视频"));
    setMouseTracking(true); // moves are reported with no button held too
}

void VideoArea::showFrame(const QImage &frame) {
    frame_ = frame;
    update();
}

void VideoArea::setZoom(int percent) {
    zoom_ = percent;
    update();
}

void VideoArea::setFastScaling(bool fast) {
    fastScaling_ = fast;
    update();
}

QRect VideoArea::pictureRect() const {
    if (frame_.isNull())
        return {};
    // For example, a 1920×1080 frame in an 800×600 area fits to 800×450. Zoom 150 makes that
    // 1200×675, which is centred and so reaches 200 pixels past each side.
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted * (zoom_ / 100.0));
    target.moveCenter(rect().center());
    return target;
}

void VideoArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect target = pictureRect();
    // With no frame, or a zoom that shrinks the picture to nothing, only the black fill is drawn.
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !fastScaling_);
    painter.drawImage(target, frame_);
}

void VideoArea::mousePressEvent(QMouseEvent *event) {
    emit mousePressed(event->button(), event->modifiers(), event->position().toPoint());
}

void VideoArea::mouseMoveEvent(QMouseEvent *event) {
    emit mouseMoved(event->modifiers(), event->position().toPoint());
}

void VideoArea::mouseReleaseEvent(QMouseEvent *event) {
    emit mouseReleased(event->button(), event->modifiers(), event->position().toPoint());
}
