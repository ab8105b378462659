/*
 * Keeps a layer pre-drawn into two images at one scale and lays them over the picture each frame.
 * render rebuilds both images from the whole layer, add draws one more mark into the matching
 * image, and paint maps the images back through the picture's transform. Highlighter marks have
 * their own image, painted first, so they stay under the rest. An empty cache, after clear or a
 * failed render, makes add and paint do nothing.
 */
#include "LayerCache.h"

#include "AnnotationPainter.h"

#include <QPainter>

#include <cmath>

namespace annotations {

namespace {

QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The marks of one image: the highlighter's or the others.
Layer part(const Layer &layer, bool highlights) {
    Layer chosen;
    for (const Mark &mark : layer.marks)
        if ((mark.kind == MarkKind::Highlighter) == highlights)
            chosen.marks.push_back(mark);
    return chosen;
}

void drawInto(QImage &image, const Layer &layer, double scale) {
    if (layer.marks.empty())
        return;
    QPainter painter(&image);
    paintLayer(painter, layer, QTransform::fromScale(scale, scale));
}

} // namespace

void LayerCache::render(const Layer &layer, QSize pictureSize, double scale) {
    clear();
    // Written as !(scale > 0) so that a NaN scale is also refused.
    if (pictureSize.isEmpty() || !(scale > 0))
        return;
    // E.g. 4000×3000 at scale 2 is 48M pixels, above the limit, so the scale becomes
    // 2·√(16,777,216/48,000,000) ≈ 1.18, giving about 4730×3548.
    const double pixels = double(pictureSize.width()) * pictureSize.height() * scale * scale;
    if (pixels > double(largestPixels))
        scale *= std::sqrt(double(largestPixels) / pixels);
    const QSize imageSize(std::max(1, int(std::ceil(pictureSize.width() * scale))),
                          std::max(1, int(std::ceil(pictureSize.height() * scale))));
    highlights_ = blank(imageSize);
    marks_ = blank(imageSize);
    // A null image means it could not be allocated; clearing leaves the cache empty.
    if (highlights_.isNull() || marks_.isNull()) {
        clear();
        return;
    }
    // Set only once both images exist, since isEmpty reads size_.
    size_ = pictureSize;
    scale_ = scale;
    drawInto(highlights_, part(layer, true), scale_);
    drawInto(marks_, part(layer, false), scale_);
}

void LayerCache::add(const Mark &mark) {
    if (isEmpty())
        return;
    Layer one;
    one.marks.push_back(mark);
    drawInto(mark.kind == MarkKind::Highlighter ? highlights_ : marks_, one, scale_);
}

void LayerCache::clear() {
    highlights_ = {};
    marks_ = {};
    size_ = {};
    scale_ = 0;
}

void LayerCache::paint(QPainter &painter, const QTransform &pictureToDevice,
                       const QRectF &dirtyDeviceRect) const {
    if (isEmpty())
        return;
    painter.save();
    if (!dirtyDeviceRect.isEmpty())
        painter.setClipRect(dirtyDeviceRect, Qt::IntersectClip);
    // Image pixels are first divided by the scale they were made at, giving picture coordinates.
    painter.setTransform(QTransform::fromScale(1 / scale_, 1 / scale_) * pictureToDevice);
    // Smoothing only when the images are drawn at a scale other than their own.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          std::abs(scaleOf(pictureToDevice) - scale_) > 1e-3);
    painter.drawImage(QPointF(), highlights_);
    painter.drawImage(QPointF(), marks_);
    painter.restore();
}

double LayerCache::scaleOf(const QTransform &pictureToDevice) {
    return std::sqrt(std::abs(pictureToDevice.determinant()));
}

} // namespace annotations
