#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

// What a player writes over a score: strokes, texts and stamps in the picture's own pixel
// coordinates, so that they stay on the same notes at every zoom and view mode. The stored picture
// is never touched; a layer is kept beside it.
namespace annotations {

enum class MarkKind : quint8 {
    Pen = 1,
    Highlighter = 2, // drawn translucent, under the pen's strokes
    Text = 3,
    Stamp = 4, // a fingering: "1" to "4", "p", "i", "m", "a"
};

struct Mark {
    MarkKind kind = MarkKind::Pen;
    QRgb colour = 0xff000000;
    // Pen and highlighter: the line's width in picture pixels and the path it follows. Pressures
    // are empty when the device gave none, otherwise one a point in 0..1.
    float width = 3;
    std::vector<QPointF> points;
    std::vector<float> pressures;
    // Text and stamp: where it stands (top left) and its height, in picture pixels.
    QPointF position;
    float size = 0;
    QString text;

    friend bool operator==(const Mark &, const Mark &) = default;
};

struct Layer {
    std::vector<Mark> marks; // in the order drawn
    friend bool operator==(const Layer &, const Layer &) = default;
};

// The stored form: versioned, compact, little-endian. Decoding never trusts the bytes: a damaged or
// unknown record answers nothing rather than a partial layer.
QByteArray encodeLayer(const Layer &layer);
std::optional<Layer> decodeLayer(const QByteArray &bytes);
// Rounds a mark's numbers as storing does (coordinates are kept as 32-bit floats) and drops
// pressures that do not match the points one for one, so that a layer held in memory compares
// equal to the same layer read back.
void roundToStored(Mark &mark);

// The area a mark covers in picture coordinates, its width included: what a repaint or an eraser
// hit test needs.
QRectF markBounds(const Mark &mark);

} // namespace annotations
