/*
 * Finds the capture devices and installed encoders the recorder can offer. scan asks a GStreamer
 * device monitor for video and audio sources, using the caller's started monitor or a new one
 * filtered to each class. fromMonitor turns each device into a CaptureDevice: a device with a
 * device path gets its V4L2 inputs, standards and controls, and an audio source gets its sound
 * server name and ports. Sizes and formats then come from the device's caps. An environment
 * variable adds three virtual devices built on test sources, and encoders are listed only when
 * their element factory is installed.
 */
#include "DeviceCatalog.h"
#include "SoundServerPorts.h"

#include "GstPtr.h"
#include "PipelineParsing.h"
#include "V4l2Controls.h"

#include <QFile>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Pairs the name shown in lists with the GStreamer element that does the encoding.
struct Compressor {
    const char *name;
    const char *element;
};

// Encoders whose streams avimux can write.
constexpr Compressor videoCandidates[] = {
    {"MJPEG", "jpegenc"}, {"DV", "avenc_dvvideo"}, {"MPEG-4", "avenc_mpeg4"}, {"H.264", "x264enc"}};
constexpr Compressor audioCandidates[] = {
    {"MP3", "lamemp3enc"}, {"A-law", "alawenc"}, {"mu-law", "mulawenc"}, {"AC-3", "avenc_ac3"}};

// "default" comes first so that size index 0 means the device's own size, as VideoRequest and
// listedSize expect.
const QStringList standardSizes{QStringLiteral("default"), QStringLiteral("160x120"),
                                QStringLiteral("320x240"), QStringLiteral("352x288"),
                                QStringLiteral("640x480"), QStringLiteral("720x576")};

CaptureDevice testPatternCamera() {
    CaptureDevice camera;
    camera.name = QStringLiteral("Virtual test-pattern camera");
    camera.sourceDescription = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    camera.isVirtual = true;
    camera.identity = camera.name;
    camera.sizes = standardSizes;
    camera.subtypes = {QStringLiteral("default"), QStringLiteral("I420"), QStringLiteral("YUY2"),
                       QStringLiteral("RGB24")};
    return camera;
}

CaptureDevice simulatedCaptureCard() {
    CaptureDevice card;
    card.name = QStringLiteral("Virtual capture card");
    card.sourceDescription = QStringLiteral("videotestsrc is-live=true pattern=ball");
    card.isVirtual = true;
    card.identity = card.name;
    card.capabilities = {true, true, true, true, true, true, true, true, true, 0xF};
    card.sizes = standardSizes;
    card.subtypes = {QStringLiteral("default"), QStringLiteral("I420"), QStringLiteral("YUY2"),
                     QStringLiteral("UYVY")};
    // This card has no devicePath, so these lists are only offered and applyAnalogSettings returns
    // at once for it.
    card.analogStandards = {QStringLiteral("PAL_B"), QStringLiteral("PAL_D"), QStringLiteral("NTSC_M"),
                            QStringLiteral("SECAM_D")};
    card.videoInputs = {QStringLiteral("Video Tuner"), QStringLiteral("Video Composite"),
                        QStringLiteral("Video SVideo")};
    card.defaultFrameRate = 25.0;
    return card;
}

CaptureDevice testToneMicrophone() {
    CaptureDevice microphone;
    microphone.name = QStringLiteral("Virtual test-tone microphone");
    microphone.sourceDescription = QStringLiteral("audiotestsrc is-live=true wave=sine");
    microphone.isVirtual = true;
    microphone.identity = microphone.name;
    // Each input its own tone, so that which one is selected can be heard.
    microphone.audioInputs = {QStringLiteral("Line"), QStringLiteral("Microphone")};
    // Parallel to audioInputs: entry i is the setting for input i.
    microphone.audioInputSettings = {QStringLiteral("freq=440"), QStringLiteral("freq=1000")};
    return microphone;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // Owns the descriptor. A failed open leaves a negative value that is never closed, and
    // deleting the copy operations keeps the descriptor from being closed twice.
    int fd;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// What V4L2 tells of a device's video inputs, analog standards, tuner and controls.
void readV4l2Inputs(const QByteArray &path, CaptureDevice &device) {
    const Descriptor descriptor(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int fd = descriptor.fd;
    if (fd < 0)
        return;
    v4l2_input input{};
    // Enumeration ends at the first index the driver rejects. A device with no inputs therefore
    // leaves the list empty.
    for (input.index = 0; ::ioctl(fd, VIDIOC_ENUMINPUT, &input) == 0; ++input.index)
        device.videoInputs << QString::fromUtf8(reinterpret_cast<const char *>(input.name));
    v4l2_standard standard{};
    for (standard.index = 0; ::ioctl(fd, VIDIOC_ENUMSTD, &standard) == 0; ++standard.index)
        device.analogStandards << QString::fromUtf8(reinterpret_cast<const char *>(standard.name));
    v4l2_capability capability{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node rather than the whole
        // physical device, and that is the set tested.
        const quint32 caps =
            capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
        device.capabilities.tvTuner = caps & V4L2_CAP_TUNER;
        // The bus a device sits on stays the same across runs, unlike its node's number.
        device.identity = QString::fromUtf8(reinterpret_cast<const char *>(capability.card)) +
                          QLatin1Char('@') +
                          QString::fromUtf8(reinterpret_cast<const char *>(capability.bus_info));
    }
    // The flags are derived from what was enumerated. There is a decoder when any standard exists,
    // and a crossbar only when there are at least two inputs to choose between.
    device.capabilities.analogVideoDecoder = !device.analogStandards.isEmpty();
    device.capabilities.videoCrossbar = device.videoInputs.size() > 1;
    const V4l2ControlMap controls = mapV4l2Controls(queryV4l2Controls(fd));
    device.capabilities.videoQuality = controls.hasVideoQuality();
    device.capabilities.cameraControl = controls.hasCameraControl();
    device.capabilities.videoControlMask = controls.videoControlMask();
    device.capabilities.videoControl = device.capabilities.videoControlMask != 0;
    device.capabilities.externalTransport = false; // V4L2 has no transport control
}

// The sound server's own name for a source: PulseAudio's provider gives it as the device's
// "internal-name", PipeWire's as the property "node.name".
QByteArray soundServerName(GstDevice *device, const GstStructure *properties) {
    // The property is checked first because g_object_get on a property the class lacks is a GLib
    // error.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        // The string returned by g_object_get is owned by the GstPtr and freed when it goes out of
        // scope.
        const GstPtr<gchar> name = [device] {
            gchar *value = nullptr;
            g_object_get(device, "internal-name", &value, nullptr);
            return GstPtr<gchar>(value);
        }();
        if (name)
            return QByteArray(name.get());
    }
    const gchar *nodeName = gst_structure_get_string(properties, "node.name");
    // Empty when neither source names the device. fromMonitor then gives the device no source.
    return nodeName ? QByteArray(nodeName) : QByteArray();
}

// A value for a gst-launch description, quoted so that whatever the name holds stays one value.
QString gstQuoted(const QByteArray &value) {
    QString quoted = QString::fromUtf8(value);
    // Backslashes are escaped before quotes so the backslashes added for quotes are not doubled;
    // a"b becomes "a\"b".
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A source with a choice of inputs (microphone, line in) offers them as the device's inputs, the
// one in use first selected.
void readSoundServerPorts(CaptureDevice &device) {
    const SoundServerSource source = soundServerSource(device.soundServerName);
    for (const SoundServerPort &port : source.ports) {
        // The index is taken before the append, so it is the position this port is about to get.
        // With no match, activeAudioInput keeps its prior value.
        if (port.name == source.activePort)
            device.activeAudioInput = int(device.audioInputs.size());
        device.audioInputs << port.description;
        device.audioInputPorts << port.name;
    }
}

// A real device as the monitor reports it: its own element, and what its caps tell of sizes, colour
// formats and frame rate.
CaptureDevice fromMonitor(GstDevice *device) {
    CaptureDevice captured;
    captured.name = QString::fromUtf8(GstPtr<gchar>(gst_device_get_display_name(device)).get());
    // A device path marks a V4L2 video source, and a sound server name marks a pulsesrc audio
    // source. A device with neither gets no sourceDescription.
    if (const GstPtr<GstStructure> properties{gst_device_get_properties(device)}) {
        if (const gchar *path = gst_structure_get_string(properties.get(), "device.path")) {
            captured.devicePath = QString::fromUtf8(path);
            captured.sourceDescription = QStringLiteral("v4l2src device=%1").arg(captured.devicePath);
            readV4l2Inputs(QByteArray(path), captured);
        } else if (const QByteArray serverName = soundServerName(device, properties.get());
                   !serverName.isEmpty()) {
            captured.soundServerName = serverName;
            captured.sourceDescription = QStringLiteral("pulsesrc device=") + gstQuoted(serverName);
            readSoundServerPorts(captured);
        }
    }
    // The "default" entries go first so that index 0 stands for the device's own choice.
    captured.sizes << QStringLiteral("default");
    captured.subtypes << QStringLiteral("default");
    if (const GstPtr<GstCaps> caps{gst_device_get_caps(device)}) {
        // Each caps structure is one offered format. Sizes and subtypes are deduplicated, keeping
        // the order they first appear in.
        for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
            const GstStructure *structure = gst_caps_get_structure(caps.get(), i);
            int width = 0, height = 0;
            if (gst_structure_get_int(structure, "width", &width) &&
                gst_structure_get_int(structure, "height", &height)) {
                const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
                if (!captured.sizes.contains(size))
                    captured.sizes << size;
            }
            int numerator = 0, denominator = 1;
            // Only the first structure's rate is used. A zero denominator is skipped to avoid
            // dividing by zero, and a rate given as a range fails gst_structure_get_fraction,
            // leaving defaultFrameRate unchanged.
            if (i == 0 && gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) &&
                denominator)
                captured.defaultFrameRate = double(numerator) / denominator;
            const gchar *format = gst_structure_get_string(structure, "format");
            // Raw structures give a format such as "YUY2", others their media type such as
            // "image/jpeg". deviceOutput tells the two apart by the "/".
            const QString subtype =
                format ? QString::fromUtf8(format) : QString::fromUtf8(gst_structure_get_name(structure));
            if (!captured.subtypes.contains(subtype))
                captured.subtypes << subtype;
        }
    }
    return captured;
}

std::vector<CaptureDevice> monitored(const char *deviceClass, GstDeviceMonitor *started) {
    std::vector<CaptureDevice> devices;
    // Stays empty when the caller's monitor is used. That monitor may hold both classes, so each
    // device is filtered by class below.
    GstPtr<GstDeviceMonitor> own;
    if (!started) {
        own.reset(gst_device_monitor_new());
        gst_device_monitor_add_filter(own.get(), deviceClass, nullptr);
    }
    GList *found = gst_device_monitor_get_devices(started ? started : own.get());
    for (GList *item = found; item; item = item->next) {
        // The list holds a reference to each device, which the GstPtr releases. After that,
        // g_list_free only frees the list cells.
        const GstPtr<GstDevice> device(GST_DEVICE(item->data)); // the list's reference
        if (gst_device_has_classes(device.get(), deviceClass))
            devices.push_back(fromMonitor(device.get()));
    }
    g_list_free(found);
    return devices;
}

} // namespace

bool DeviceCatalog::virtualDevicesWanted() {
    // Only the presence of the variable counts, whatever its value.
    return qEnvironmentVariableIsSet("VIRECO_VIRTUAL_DEVICES");
}

DeviceCatalog DeviceCatalog::scan(GstDeviceMonitor *started) {
    // GStreamer must be initialised before any monitor or factory call.
    ensureGstInitialised();
    DeviceCatalog catalog;
    catalog.videoDevices_ = monitored("Video/Source", started);
    catalog.audioDevices_ = monitored("Audio/Source", started);
    if (virtualDevicesWanted()) {
        catalog.videoDevices_.push_back(testPatternCamera());
        catalog.videoDevices_.push_back(simulatedCaptureCard());
        catalog.audioDevices_.push_back(testToneMicrophone());
    }
    for (const Compressor &candidate : videoCandidates) {
        // Only whether the factory exists matters; the reference it returns is released by the
        // GstPtr.
        if (const GstPtr<GstElementFactory> installed{gst_element_factory_find(candidate.element)}) {
            // The name and the element are appended together, so index i names the same encoder in
            // both lists, which videoCompressorElement relies on.
            catalog.videoCompressors_ << QString::fromLatin1(candidate.name);
            catalog.videoCompressorElements_ << QString::fromLatin1(candidate.element);
        }
    }
    for (const Compressor &candidate : audioCandidates) {
        if (const GstPtr<GstElementFactory> installed{gst_element_factory_find(candidate.element)}) {
            catalog.audioCompressors_ << QString::fromLatin1(candidate.name);
            catalog.audioCompressorElements_ << QString::fromLatin1(candidate.element);
        }
    }
    return catalog;
}

QString DeviceCatalog::videoCompressorElement(int index) const {
    // An index out of range, such as -1, gives an empty string.
    return videoCompressorElements_.value(index);
}

QString DeviceCatalog::audioCompressorElement(int index) const {
    return audioCompressorElements_.value(index);
}
