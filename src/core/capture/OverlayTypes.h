#pragma once

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QRect>

// The outline of the shape drawn over the frames, as a shape control names them.
enum TShapeType { st_Rectangle, st_Square, st_RoundRect, st_RoundSquare, st_Ellipse, st_Circle };

// The shape drawn over the frames: its outline, bounds in frame coordinates, pen and brush. The
// default is the overlay dialog's: a rounded rectangle at (10, 10), 60 × 40, red diagonal hatching.
struct TShapeOnFrame {
    TShapeType shape = st_RoundRect;
    QRect bounds{10, 10, 60, 40};
    QPen pen{Qt::black};
    QBrush brush{Qt::red, Qt::BDiagPattern};
};

// What comes with each captured frame: its picture (the zoomed copy, which the engine owns) and
// its number on the frame-grabber stream.
struct TFrameData {
    QImage picture;
    qint32 frameNumber = 0;
};
