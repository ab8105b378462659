/*
 * Implements a picture widget that paints its image centred at its own size, or stretched to the
 * widget, keeping a cached smoothly shrunk copy. Also provides helpers for zooming and fitting.
 * The helpers turn automatic sizing off and stretching on, then resize the widget. ZoomLimits is
 * told the width after each zoom step and is reset when a picture is fitted or shown at its own
 * size.
 */
#include "PictureControl.h"

#include "Accessibility.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

TImage::TImage(QWidget *parent) : QWidget(parent) {
    // The static's initialiser runs only once, so the role is registered by the first control
    // built and never again.
    static const bool registered = (registerAccessibleRole("TImage", QAccessible::Graphic), true);
    Q_UNUSED(registered);
}

void TImage::setPicture(QImage picture) {
    picture_ = std::move(picture);
    // Any cached shrunk copy belonged to the old picture.
    shrunk_ = QImage();
    if (autoSize_)
        resize(picture_.size());
    update();
}

void TImage::clearPicture() {
    picture_ = QImage();
    shrunk_ = QImage();
    // Nothing to scroll to: a scroll area around the control drops its bars.
    resize(0, 0);
    update();
}

void TImage::setAutoSize(bool on) {
    autoSize_ = on;
    // Turning automatic sizing off keeps the current size; only turning it on with a picture
    // resizes the control.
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

void TImage::paintEvent(QPaintEvent *event) {
    if (!hasPicture())
        return;
    QPainter painter(this);
    // Smaller only when neither side exceeds the picture's. For example, a 400×300 picture in a
    // 200×150 control uses the cached copy, but in a 500×150 control it is scaled again at each
    // paint.
    const bool smaller = width() <= picture_.width() && height() <= picture_.height();
    if (stretch_ && smaller && size() != picture_.size()) {
        // The copy is rebuilt only when the control's size changes; each paint copies just the
        // damaged rectangle from it.
        if (shrunk_.size() != size())
            shrunk_ = picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(event->rect(), shrunk_, event->rect());
    } else if (stretch_) {
        // The cache no longer matches a control that is larger on some side, so it is dropped.
        shrunk_ = QImage();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    } else {
        // Without stretching the picture is centred, so when it is larger than the control both of
        // its edges are cut.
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
    // The limits are told the width after the resize.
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

QSize fittedPictureSize(QSize picture, const QAbstractScrollArea &area, ViewMode mode) {
    // Passes the viewport's largest size and the width of a vertical scroll bar on to
    // shownPictureSize.
    return shownPictureSize(picture, area.maximumViewportSize(), area.verticalScrollBar()->sizeHint().width(),
                            mode);
}

bool fitPicture(TImage &image, const QAbstractScrollArea &area, ViewMode mode, ZoomLimits &limits) {
    // Only the two fitting modes size the picture; any other mode returns false and leaves the
    // control as it is.
    if (!image.hasPicture() || (mode != ViewMode::FitWidth && mode != ViewMode::FitPage))
        return false;
    image.setAutoSize(false);
    image.setStretch(true);
    image.resize(fittedPictureSize(image.picture().size(), area, mode));
    limits.reset();
    return true;
}
