#include "PictureControl.h"

#include "Accessibility.h"

#include <QPainter>

TImage::TImage(QWidget *parent) : QWidget(parent) {
    static const bool registered = (registerAccessibleRole("TImage", QAccessible::Graphic), true);
    Q_UNUSED(registered);
}

void TImage::setPicture(QImage picture) {
    picture_ = std::move(picture);
    if (autoSize_)
        resize(picture_.size());
    update();
}

void TImage::clearPicture() {
    picture_ = QImage();
    update();
}

void TImage::setAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && hasPicture())
        resize(picture_.size());
}

void TImage::setStretch(bool on) {
    stretch_ = on;
    update();
}

QSize TImage::sizeHint() const {
    return hasPicture() ? picture_.size() : QSize(0, 0);
}

void TImage::paintEvent(QPaintEvent *) {
    if (!hasPicture())
        return;
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    } else {
        QRect target(QPoint(0, 0), picture_.size());
        target.moveCenter(rect().center());
        painter.drawImage(target.topLeft(), picture_);
    }
}

bool zoomPicture(TImage &image, ZoomLimits &limits, ZoomStep step) {
    const bool enlarge = step == ZoomStep::Enlarge;
    if (!image.hasPicture() || !(enlarge ? limits.canEnlarge() : limits.canShrink()))
        return false;
    image.setAutoSize(false);
    image.setStretch(true);
    image.resize(enlarge ? enlargedSize(image.size()) : shrunkSize(image.size()));
    if (enlarge)
        limits.enlarged(image.width());
    else
        limits.shrunk(image.width());
    return true;
}

void showNaturalSize(TImage &image, ZoomLimits &limits) {
    image.setAutoSize(true);
    image.setStretch(false);
    limits.reset();
}
