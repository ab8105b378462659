#include "CaptureSource.h"

#include <gst/gst.h>

namespace {

// The "640x480" entry of the device's size list the request picks, if it picks one.
QStringList listedSize(const CaptureDevice *device, const VideoRequest &request) {
    const QString size = device ? device->sizes.value(request.sizeIndex) : QString();
    if (request.sizeIndex > 0 && size.contains(QLatin1Char('x')))
        return {size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1)};
    return {};
}

} // namespace

QString sourceAndCaps(const CaptureDevice &device, const VideoRequest &request) {
    QString caps = QStringLiteral("video/x-raw");
    const QStringList listed = listedSize(&device, request);
    if (!request.pixels.isEmpty())
        caps +=
            QStringLiteral(",width=%1,height=%2").arg(request.pixels.width()).arg(request.pixels.height());
    else if (!listed.isEmpty())
        caps += QStringLiteral(",width=%1,height=%2").arg(listed[0], listed[1]);
    if (request.frameRate > 0) {
        int numerator = 0, denominator = 1;
        gst_util_double_to_fraction(request.frameRate, &numerator, &denominator);
        caps += QStringLiteral(",framerate=%1/%2").arg(numerator).arg(denominator);
    }
    // Without stretching, a picture of other proportions keeps its own, with borders.
    return device.sourceDescription +
           QStringLiteral(" ! videoconvert ! videoscale add-borders=%1 ! videorate name=rate ! ")
               .arg(request.stretch ? QStringLiteral("false") : QStringLiteral("true")) +
           caps;
}

QSize requestedPictureSize(const CaptureDevice *device, const VideoRequest &request) {
    if (!request.pixels.isEmpty())
        return request.pixels;
    const QStringList listed = listedSize(device, request);
    if (!listed.isEmpty())
        return {listed[0].toInt(), listed[1].toInt()};
    return {320, 240}; // the test sources' own size
}
