#pragma once

#include "DeviceCatalog.h"

#include <QSize>
#include <QString>

// The picture asked of the open video device: an entry of its size list (0: the device's own) or a
// size in pixels, an entry of its colour format list (0: any it offers), a frame rate (0: the
// device's own) and whether the picture may be stretched.
struct VideoRequest {
    int sizeIndex = 0;
    QSize pixels; // not empty: this size instead of the list's
    double frameRate = 0;
    bool stretch = false;
    int subtypeIndex = 0;
    QString sourceFilters; // a pipeline fragment (" ! element ...") right after the source
};

// The device's source in the colour format and size asked of it, decoded when the device sends
// JPEG pictures, then converted, scaled and rated to the request, ending in its raw video caps; the
// start of the preview's and the recording's pipelines.
QString sourceAndCaps(const CaptureDevice &device, const VideoRequest &request);

// The size the request fixes; invalid when the device chooses it.
QSize requestedPictureSize(const CaptureDevice *device, const VideoRequest &request);

// Selects the video input and the analog standard of a capture card (V4L2 keeps them on the device
// for whoever opens it next); false when the card refuses either. Devices without a path are left alone.
bool applyAnalogSettings(const CaptureDevice &device, int inputIndex, int standardIndex);
