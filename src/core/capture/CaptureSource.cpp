/*
 * Turns a device and a VideoRequest into the text at the start of a GStreamer pipeline, and sets a
 * capture card's input and analog standard through V4L2 ioctls. listedSize reads the chosen entry
 * of the device's size list. deviceOutput decides what the device is asked to send and how it is
 * decoded. sourceAndCaps joins these with conversion, scaling and rate elements and the final
 * caps. requestedPictureSize applies the same precedence as the caps: pixels first, then the list
 * entry.
 */
#include "CaptureSource.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The "640x480" entry of the device's size list the request picks, if it picks one.
QStringList listedSize(const CaptureDevice *device, const VideoRequest &request) {
    // Index 0 is the "default" entry, so only indexes above 0 count. value() gives an empty string
    // for an index out of range, as does a null device, and either leaves the result empty.
    const QString size = device ? device->sizes.value(request.sizeIndex) : QString();
    if (request.sizeIndex > 0 && size.contains(QLatin1Char('x')))
        return {size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1)};
    return {};
}

// What the device is asked to send: its colour format and listed size, and the decoder its
// pictures need. A device that may send JPEG pictures is decoded whatever it chooses.
QString deviceOutput(const CaptureDevice &device, const VideoRequest &request) {
    const QStringList listed = listedSize(&device, request);
    const QString size =
        listed.isEmpty() ? QString() : QStringLiteral(",width=%1,height=%2").arg(listed[0], listed[1]);
    const QString subtype =
        request.subtypeIndex > 0 ? device.subtypes.value(request.subtypeIndex) : QString();
    const bool sendsJpeg = device.subtypes.contains(QLatin1String("image/jpeg"));
    // The checks run in order. A JPEG subtype gets jpegdec, a subtype containing "/" is a full
    // media type used as caps, and anything else is a raw format name.
    if (subtype == QLatin1String("image/jpeg"))
        return QStringLiteral(" ! image/jpeg%1 ! jpegdec").arg(size);
    if (subtype.contains(QLatin1Char('/')))
        return QStringLiteral(" ! %1%2").arg(subtype, size);
    if (!subtype.isEmpty()) {
        // The test sources name 24-bit RGB as GStreamer does.
        const QString format = subtype == QLatin1String("RGB24") ? QStringLiteral("RGB") : subtype;
        return QStringLiteral(" ! video/x-raw,format=%1%2").arg(format, size);
    }
    // With no subtype chosen but JPEG listed, the filter accepts raw or JPEG with the same size,
    // and decodebin decodes whichever one is negotiated.
    if (sendsJpeg)
        return QStringLiteral(" ! capsfilter caps=\"video/x-raw%1;image/jpeg%1\" ! decodebin").arg(size);
    // When neither a subtype nor a size is chosen, nothing is added and the device picks.
    return size.isEmpty() ? QString() : QStringLiteral(" ! video/x-raw%1").arg(size);
}

} // namespace

QString sourceAndCaps(const CaptureDevice &device, const VideoRequest &request) {
    QString caps = QStringLiteral("video/x-raw");
    // Explicit pixels override the list entry, the same precedence requestedPictureSize uses.
    if (!request.pixels.isEmpty())
        caps +=
            QStringLiteral(",width=%1,height=%2").arg(request.pixels.width()).arg(request.pixels.height());
    else if (const QStringList listed = listedSize(&device, request); !listed.isEmpty())
        caps += QStringLiteral(",width=%1,height=%2").arg(listed[0], listed[1]);
    if (request.frameRate > 0) {
        int numerator = 0, denominator = 1;
        // Caps need a fraction, so 25.0 becomes 25/1 and a rate like 29.97 becomes its nearest
        // fraction.
        gst_util_double_to_fraction(request.frameRate, &numerator, &denominator);
        caps += QStringLiteral(",framerate=%1/%2").arg(numerator).arg(denominator);
    }
    // Without stretching, a picture of other proportions keeps its own, with borders.
    return device.sourceDescription + deviceOutput(device, request) + request.sourceFilters +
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
    return {};
}

bool applyAnalogSettings(const CaptureDevice &device, int inputIndex, int standardIndex) {
    // Returns true with nothing done for devices without a path, such as the virtual ones, and for
    // devices with neither inputs nor standards.
    if (device.devicePath.isEmpty() || (device.videoInputs.isEmpty() && device.analogStandards.isEmpty()))
        return true;
    // Opened read-write because the setting ioctls change the device. A failed open reports false.
    const int fd = ::open(device.devicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    // An index out of range, such as -1, leaves the current input unchanged.
    if (inputIndex >= 0 && inputIndex < device.videoInputs.size()) {
        int input = inputIndex;
        ok = ::ioctl(fd, VIDIOC_S_INPUT, &input) == 0;
    }
    if (standardIndex >= 0 && standardIndex < device.analogStandards.size()) {
        v4l2_standard standard{};
        standard.index = quint32(standardIndex);
        // VIDIOC_S_STD takes a standard id, not an index, so the index is first looked up through
        // VIDIOC_ENUMSTD. If that lookup fails, the standard is skipped without making the result
        // false.
        if (::ioctl(fd, VIDIOC_ENUMSTD, &standard) == 0) {
            v4l2_std_id id = standard.id;
            // The "&& ok" keeps an earlier failure to set the input.
            ok = ::ioctl(fd, VIDIOC_S_STD, &id) == 0 && ok;
        }
    }
    ::close(fd);
    return ok;
}
