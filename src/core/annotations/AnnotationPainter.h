#pragma once

#include "AnnotationLayer.h"

#include <QRectF>
#include <QTransform>

class QPainter;

// Draws a layer the same way wherever it is shown: on the screen over the picture, and into the
// files an export writes, so that both look alike.
namespace annotations {

// How much of a highlighter's colour shows. It is laid on by its alpha, not with a multiply: an
// overlay file can hold only alpha, so the screen, the overlay and the marked copy look alike, and
// a multiply over a whole page costs a frame's time by itself.
inline constexpr double highlighterOpacity = 0.35;

// Draws the layer's marks, whose coordinates are the picture's, through pictureToDevice (which
// replaces the painter's transform while it draws): highlighter strokes first, under everything,
// then the pen's strokes, then texts and stamps. With a dirty rectangle (in device coordinates),
// marks wholly outside it are passed over. The painter is left as it was given.
void paintLayer(QPainter &painter, const Layer &layer, const QTransform &pictureToDevice,
                const QRectF &dirtyDeviceRect = {});

} // namespace annotations
