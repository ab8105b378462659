/*
 * Paints an annotation layer over a score with a QPainter, in picture coordinates mapped to the
 * device by the given transform. paintLayer keeps only the marks whose bounds, from markBounds,
 * meet the dirty area, then draws them in three passes: highlighters, pens, then texts and stamps,
 * so pen strokes lie over highlighter strokes. The painter's state is saved and restored around
 * the drawing.
 */
#include "AnnotationPainter.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace annotations {

namespace {

// A pressure this light still leaves a line to see.
constexpr float lightestPressure = 0.1f;

QPen strokePen(QRgb colour, double width) {
    return QPen(QColor::fromRgba(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A single point has no segment for a polyline, so it is drawn as a dot as wide as the pen.
void drawPath(QPainter &painter, const Mark &mark) {
    const std::vector<QPointF> &points = mark.points;
    if (points.size() == 1) {
        painter.drawPoint(points.front());
        return;
    }
    painter.drawPolyline(points.data(), int(points.size()));
}

void drawLine(QPainter &painter, const Mark &mark) {
    if (mark.points.empty())
        return;
    // Pressure applies only to pen strokes of two or more points with exactly one pressure per
    // point; anything else is drawn at the full width.
    const bool pressures = mark.kind == MarkKind::Pen && !mark.pressures.empty() &&
                           mark.pressures.size() == mark.points.size() && mark.points.size() > 1;
    if (!pressures) {
        painter.setPen(strokePen(mark.colour, mark.width));
        drawPath(painter, mark);
        return;
    }
    // Each piece as wide as the pressure along it; the round caps join the pieces smoothly.
    QPen pen = strokePen(mark.colour, mark.width);
    for (size_t index = 1; index < mark.points.size(); ++index) {
        // Width 4 with pressures 0.2 and 0.6 gives 4 × 0.4 = 1.6; pressures 0 and 0.1 average
        // 0.05, raised to 0.1, so 0.4.
        const float pressure =
            std::clamp((mark.pressures[index - 1] + mark.pressures[index]) / 2, lightestPressure, 1.0f);
        pen.setWidthF(double(mark.width) * double(pressure));
        painter.setPen(pen);
        painter.drawLine(mark.points[index - 1], mark.points[index]);
    }
}

QFont fontOfHeight(double height, bool bold) {
    QFont font;
    // Never below one pixel: a height of 0.4 rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(height))));
    font.setBold(bold);
    return font;
}

void drawText(QPainter &painter, const Mark &mark) {
    if (mark.text.isEmpty() || mark.size <= 0)
        return;
    const double lineHeight = mark.size;
    // Glyphs with their ascent and descent fill about 1.2 of the font's size.
    painter.setFont(fontOfHeight(lineHeight / 1.2, false));
    painter.setPen(QColor::fromRgba(mark.colour));
    const QStringList lines = mark.text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Each line is size high and size per character wide, the same box markBounds gives, so
        // repaints and eraser hits match what is drawn.
        const QRectF line(mark.position.x(), mark.position.y() + double(index) * lineHeight,
                          lineHeight * double(std::max<qsizetype>(1, lines[index].size())), lineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         lines[index]);
    }
}

void drawStamp(QPainter &painter, const Mark &mark) {
    if (mark.size <= 0)
        return;
    const QRectF box(mark.position, QSizeF(mark.size, mark.size));
    // The ring's line is a fourteenth of the stamp's size, at least 1: size 28 gives 2. It is
    // inset by half the line so the stroke stays inside the box.
    const double line = std::max(1.0, double(mark.size) / 14);
    QPen pen(QColor::fromRgba(mark.colour), line);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    painter.setFont(fontOfHeight(double(mark.size) * 0.6, true));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, mark.text);
}

} // namespace

void paintLayer(QPainter &painter, const Layer &layer, const QTransform &pictureToDevice,
                const QRectF &dirtyDeviceRect) {
    if (layer.marks.empty())
        return;
    // An empty dirty area means the whole layer is painted.
    const bool everything = dirtyDeviceRect.isEmpty();
    std::vector<const Mark *> shown;
    shown.reserve(layer.marks.size());
    for (const Mark &mark : layer.marks)
        if (everything || pictureToDevice.mapRect(markBounds(mark)).intersects(dirtyDeviceRect))
            shown.push_back(&mark);
    if (shown.empty())
        return;

    painter.save();
    painter.setTransform(pictureToDevice);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);

    // Opacity is set once for all highlighters and put back to 1 before the opaque passes.
    painter.setOpacity(highlighterOpacity);
    for (const Mark *mark : shown)
        if (mark->kind == MarkKind::Highlighter)
            drawLine(painter, *mark);
    painter.setOpacity(1.0);

    for (const Mark *mark : shown)
        if (mark->kind == MarkKind::Pen)
            drawLine(painter, *mark);
    for (const Mark *mark : shown) {
        if (mark->kind == MarkKind::Text)
            drawText(painter, *mark);
        else if (mark->kind == MarkKind::Stamp)
            drawStamp(painter, *mark);
    }
    painter.restore();
}

} // namespace annotations
