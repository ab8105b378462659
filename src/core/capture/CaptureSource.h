#pragma once

#include "DeviceCatalog.h"

#include <QSize>
#include <QString>

// The picture asked of the open video device: an entry of its size list (0: the device's own) or a
// size in pixels, a frame rate (0: the device's own) and whether the picture may be stretched.
struct VideoRequest {
    int sizeIndex = 0;
    QSize pixels; // not empty: this size instead of the list's
    double frameRate = 0;
    bool stretch = false;
};

// The device's source, converted, scaled and rated to the request, ending in its raw video caps; the
// start of the preview's and the recording's pipelines.
QString sourceAndCaps(const CaptureDevice &device, const VideoRequest &request);

// The size the request gives (the test sources' own without a device or a size).
QSize requestedPictureSize(const CaptureDevice *device, const VideoRequest &request);
