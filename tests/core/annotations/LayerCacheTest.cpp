/*
 * Checks that painting a layer through LayerCache matches painting it directly. A shared
 * three-stroke layer goes onto a white page either way, and largestDifference compares the two
 * pages. The cache is filled by render, extended by add and clipped by a dirty rectangle.
 */
#include "LayerCache.h"

#include "AnnotationPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace annotations;

namespace {

Mark stroke(MarkKind kind, QRgb colour, float width, std::vector<QPointF> points) {
    Mark mark;
    mark.kind = kind;
    mark.colour = colour;
    mark.width = width;
    mark.points = std::move(points);
    return mark;
}

const Layer layer{{
    stroke(MarkKind::Pen, 0xffcc0000, 4, {{20, 30}, {150, 90}, {180, 20}}),
    stroke(MarkKind::Highlighter, 0xff00ccff, 14, {{10, 60}, {190, 60}}),
    stroke(MarkKind::Pen, 0xff000000, 2, {{100, 5}, {100, 115}}),
}};

// A white page with the marks drawn over it, directly or through a cache made at the same scale.
QImage page(const QTransform &transform, const LayerCache *cache, const QRectF &dirty = {}) {
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (cache)
        cache->paint(painter, transform, dirty);
    else
        paintLayer(painter, layer, transform, dirty);
    return image;
}

// Largest red, green or blue gap over all pixels; alpha is ignored because both pages start opaque
// white.
int largestDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Laid over the page, the cache shows what drawing the layer directly shows.
TEST(LayerCacheTest, ShowsWhatDrawingTheLayerShows) {
    for (const QTransform &transform : {QTransform(), QTransform::fromTranslate(10, 20).scale(1.5, 1.5)}) {
        LayerCache cache;
        // The cache is rendered at the transform's own scale, 1 or 1.5, and a difference of up to
        // 3 levels is tolerated.
        cache.render(layer, QSize(200, 120), LayerCache::scaleOf(transform));
        EXPECT_LE(largestDifference(page(transform, &cache), page(transform, nullptr)), 3);
    }
}

TEST(LayerCacheTest, AnAddedStrokeShowsAndTheDirtyRectangleBounds) {
    LayerCache cache;
    cache.render(layer, QSize(200, 120), 1);
    cache.add(stroke(MarkKind::Pen, 0xff00aa00, 6, {{20, 110}, {60, 110}}));
    EXPECT_EQ(page({}, &cache).pixel(40, 110), 0xff00aa00u);
    // The dirty rectangle ends at x 30, so the added stroke (x 20 to 60) shows at x 25 while x 40
    // stays white.
    const QImage clipped = page({}, &cache, QRectF(0, 0, 30, 120));
    EXPECT_EQ(clipped.pixel(25, 110), 0xff00aa00u);
    EXPECT_EQ(clipped.pixel(40, 110), 0xffffffffu);
}

TEST(LayerCacheTest, ScalesAndSizesAreKeptWithinBounds) {
    LayerCache cache;
    // At scale 4 an 8000 by 8000 layer would exceed largestPixels, so the cache lowers its scale,
    // though not below 0.4.
    cache.render(layer, QSize(8000, 8000), 4);
    EXPECT_LE(qint64(8000 * cache.scale()) * qint64(8000 * cache.scale()), LayerCache::largestPixels);
    EXPECT_GT(cache.scale(), 0.4);
    cache.render(layer, QSize(), 1);
    EXPECT_TRUE(cache.isEmpty());
    // A 90-degree rotation followed by a scale of 2 still yields 2.
    EXPECT_DOUBLE_EQ(LayerCache::scaleOf(QTransform().rotate(90).scale(2, 2)), 2);
}

} // namespace
