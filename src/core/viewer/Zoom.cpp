/*
 * Resizes a picture in fixed steps, records whether the next step in each direction is allowed,
 * and derives the scroll step from the visible height.
 */
#include "Zoom.h"

QSize enlargedSize(QSize size) {
    return {size.width() * 5 / 4, size.height() * 5 / 4};
}

QSize shrunkSize(QSize size) {
    return {size.width() * 4 / 5, size.height() * 4 / 5};
}

void ZoomLimits::enlarged(int newWidth) {
    if (newWidth > narrowest)
        canShrink_ = true;
    if (newWidth > widest)
        canEnlarge_ = false;
}

void ZoomLimits::shrunk(int newWidth) {
    if (newWidth < narrowest)
        canShrink_ = false;
    if (newWidth <= widest)
        canEnlarge_ = true;
}

void ZoomLimits::reset() {
    canEnlarge_ = canShrink_ = true;
}

int pictureLineStep(int visibleHeight) {
    // For 500 visible pixels: 500 × 9 / 10 = 450, then 450 / 10 = 45.
    return visibleHeight * 9 / 10 / 10;
}
