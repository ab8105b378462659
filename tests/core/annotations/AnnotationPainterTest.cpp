/*
 * Renders annotation layers into ARGB images and checks the pixels that come out. Small builders
 * make line marks (colour, width, points, optional pressures) and boxed marks (position, size,
 * text). painted() fills an image and runs paintLayer with a transform and an optional dirty
 * rectangle. paintedArea and thickness then measure the result. The tests cover zoom, staying
 * inside markBounds, pressure, highlighter stacking and dirty-rectangle clipping.
 */
#include "AnnotationPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace annotations;

namespace {

Mark line(MarkKind kind, QRgb colour, float width, std::vector<QPointF> points,
          std::vector<float> pressures = {}) {
    Mark mark;
    mark.kind = kind;
    mark.colour = colour;
    mark.width = width;
    mark.points = std::move(points);
    mark.pressures = std::move(pressures);
    return mark;
}

Mark boxed(MarkKind kind, const QString &text, QPointF position, float size) {
    Mark mark;
    mark.kind = kind;
    mark.position = position;
    mark.size = size;
    mark.text = text;
    return mark;
}

// The default background 0 is fully transparent, so any non-zero alpha afterwards came from the
// painter.
QImage painted(const Layer &layer, QSize size, const QTransform &transform, QRgb background = 0,
               const QRectF &dirty = {}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    paintLayer(painter, layer, transform, dirty);
    return image;
}

// The painted pixels' extent.
QRect paintedArea(const QImage &image) {
    // A null QRect united with each non-transparent pixel grows to their bounding box, and stays
    // empty when nothing was painted.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

// Opaque pixels down one column.
int thickness(const QImage &image, int x) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

TEST(AnnotationPainterTest, StrokesFollowThePictureThroughTheZoom) {
    const Layer layer{{line(MarkKind::Pen, 0xff000000, 4, {{20, 50}, {180, 50}})}};
    for (const double zoom : {0.5, 1.0, 2.0}) {
        const QImage image = painted(layer, QSize(400, 200), QTransform::fromScale(zoom, zoom));
        // At zoom 2 the stroke's middle (100, 50) lands at (200, 100) and must be opaque, (200,
        // 60) must stay clear, and the 4-unit width should measure about 8 pixels.
        EXPECT_EQ(qAlpha(image.pixel(int(100 * zoom), int(50 * zoom))), 255) << zoom;
        EXPECT_EQ(qAlpha(image.pixel(int(100 * zoom), int(30 * zoom))), 0) << zoom;
        EXPECT_NEAR(thickness(image, int(100 * zoom)), 4 * zoom, 1) << zoom;
    }
}

// What is drawn stays inside the bounds a repaint uses, or parts of marks would be left stale.
TEST(AnnotationPainterTest, EveryMarkDrawsInsideItsBounds) {
    const Mark marks[] = {
        line(MarkKind::Pen, 0xff000000, 6, {{30, 40}, {90, 120}, {150, 60}}),
        line(MarkKind::Pen, 0xff000000, 8, {{60, 60}}),
        line(MarkKind::Highlighter, 0xffffff00, 16, {{20, 100}, {180, 100}}),
        line(MarkKind::Pen, 0xff000000, 10, {{40, 40}, {100, 60}, {160, 40}}, {0.2f, 1, 0.4f}),
        boxed(MarkKind::Stamp, QStringLiteral("4"), {70, 70}, 40),
        boxed(MarkKind::Text, QStringLiteral("rit. 渐慢\n×2"), {30, 60}, 24),
    };
    const QTransform transform = QTransform::fromTranslate(7, 3).scale(1.5, 1.5);
    for (const Mark &mark : marks) {
        const QImage image = painted(Layer{{mark}}, QSize(400, 400), transform);
        const QRect area = paintedArea(image);
        // An empty area would pass the containment check trivially, so each mark must paint
        // something first.
        ASSERT_FALSE(area.isEmpty()) << int(mark.kind);
        // The one-pixel margin allows for antialiasing at the edges.
        const QRectF bounds = transform.mapRect(markBounds(mark)).adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(bounds.contains(QRectF(area))) << int(mark.kind);
    }
}

TEST(AnnotationPainterTest, APressureNarrowsTheLine) {
    // With width 12, column 40 lies where pressure is 1 and should be about 12 pixels thick, while
    // column 175 lies where it is 0.25 and should be about 3.
    const Layer layer{{line(MarkKind::Pen, 0xff000000, 12, {{10, 50}, {100, 50}, {150, 50}, {190, 50}},
                            {1, 1, 0.25f, 0.25f})}};
    const QImage image = painted(layer, QSize(200, 100), {});
    EXPECT_NEAR(thickness(image, 40), 12, 1);
    EXPECT_NEAR(thickness(image, 175), 3, 1);
}

TEST(AnnotationPainterTest, TheHighlighterIsTranslucentAndLiesUnderThePen) {
    const Layer layer{{line(MarkKind::Pen, 0xffff0000, 6, {{100, 10}, {100, 190}}),
                       line(MarkKind::Highlighter, 0xff0000ff, 20, {{10, 100}, {190, 100}})}};
    const QImage overlay = painted(layer, QSize(200, 200), {});
    const int alpha = qAlpha(overlay.pixel(50, 100));
    EXPECT_GT(alpha, 40);
    EXPECT_LT(alpha, 160);
    // On paper, white turns towards the highlighter's colour.
    const QImage page = painted(layer, QSize(200, 200), {}, 0xffffffff);
    // At the crossing the pen's red shows unblended, so the pen is drawn over the highlighter.
    EXPECT_EQ(page.pixel(100, 100), 0xffff0000u);
    EXPECT_LT(qRed(page.pixel(50, 100)), 255);
    EXPECT_EQ(qBlue(page.pixel(50, 100)), 255);
}

TEST(AnnotationPainterTest, MarksOutsideTheDirtyRectangleAreNotDrawn) {
    const Layer layer{{line(MarkKind::Pen, 0xff000000, 4, {{10, 10}, {40, 10}}),
                       line(MarkKind::Pen, 0xff000000, 4, {{10, 70}, {40, 70}})}};
    // Scaled by 2, the first line sits at device y 20 and the second at y 140, so only the first
    // may appear and nothing may reach row 60.
    const QImage image =
        painted(layer, QSize(200, 200), QTransform::fromScale(2, 2), 0, QRectF(0, 0, 200, 60));
    EXPECT_EQ(qAlpha(image.pixel(50, 20)), 255);
    EXPECT_EQ(paintedArea(image).bottom() < 60, true);
}

} // namespace
