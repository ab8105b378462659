#pragma once

#include "AnnotationLayer.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>

class QPainter;

namespace annotations {

// A layer drawn once into images, to be laid over the picture in every frame: drawing thousands of
// strokes afresh takes far longer than a frame, laying an image over the picture a few
// milliseconds. The highlighter's strokes are kept in an image of their own, so that one added
// later still lies under the pen's, the other marks in a second one over it.
//
// The images are made at one scale (device pixels a picture pixel); drawn at another they are
// scaled, a little soft when zoomed in further, until render is called at the new scale. render
// only paints into images, so it may run on a worker; the window lays the result on.
class LayerCache {
public:
    // The most pixels an image holds; a larger scale is lowered to keep to it.
    static constexpr qint64 largestPixels = qint64(16) << 20;

    // Draws the layer into images of the picture's size at scale, clipped to the picture.
    void render(const Layer &layer, QSize pictureSize, double scale);
    // A mark appended to the layer since render, drawn into the images over what is there (a pen's
    // stroke so lies over texts written before it until the next render).
    void add(const Mark &mark);
    void clear();

    bool isEmpty() const { return size_.isEmpty(); }
    // The scale the images were made at (after the limit), 0 when empty.
    double scale() const { return scale_; }
    QSize pictureSize() const { return size_; }

    // Lays the images over the picture through pictureToDevice; only within the dirty rectangle
    // (device coordinates) when one is given.
    void paint(QPainter &painter, const QTransform &pictureToDevice,
               const QRectF &dirtyDeviceRect = {}) const;

    // How many device pixels a picture pixel covers through a transform (rotations and mirrors
    // included), what render's scale should be for it.
    static double scaleOf(const QTransform &pictureToDevice);

private:
    QImage highlights_;
    QImage marks_;
    QSize size_;
    double scale_ = 0;
};

} // namespace annotations
