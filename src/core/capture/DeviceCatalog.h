#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the open video device can do.
struct CaptureCapabilities {
    bool videoPort = false;
    bool analogVideoDecoder = false;
    bool externalTransport = false;
    bool digitalVideo = false;
    bool videoQuality = false;
    bool cameraControl = false;
    bool videoControl = false;
    bool videoCrossbar = false;
    bool tvTuner = false;
    int videoControlMask = 0; // four bits: flip horizontal, flip vertical, external trigger, trigger
};

// A capture device as the engine offers it: its name in the lists and the GStreamer source that
// reads it.
struct CaptureDevice {
    QString name;
    QString sourceDescription; // a gst-launch description of the source element, with its settings
    QString devicePath;        // the V4L2 device node; empty for others
    bool isVirtual = false;
    QString identity; // stays the same for the device across runs: settings are kept under it
    CaptureCapabilities capabilities;
    QStringList sizes;    // "640x480"; the list's first line stands for the device's own
    QStringList subtypes; // colour formats
    QStringList analogStandards;
    QStringList videoInputs;
    QStringList audioInputs;
    // Per audio input, the property of the source element that selects it ("freq=1000"); empty when
    // the source does not choose among the inputs.
    QStringList audioInputSettings;
    // For a sound server's source: its name there, and per audio input the server's port for it.
    QByteArray soundServerName;
    QList<QByteArray> audioInputPorts;
    int activeAudioInput = 0; // the input in use when the device was found
    double defaultFrameRate = 30.0;
};

// The capture devices and compressors of the system. Real devices come from GStreamer's device
// monitor (V4L2 cameras and cards, PulseAudio sources); the virtual ones — a test-pattern camera,
// a test-tone microphone and a simulated capture card offering every capability — are listed only
// while VIRECO_VIRTUAL_DEVICES is set.
typedef struct _GstDeviceMonitor GstDeviceMonitor;

class DeviceCatalog {
public:
    // With a monitor already started (the device watch's), its devices are listed: a second monitor
    // made and dropped meanwhile would stop the running one from hearing of further changes.
    static DeviceCatalog scan(GstDeviceMonitor *started = nullptr);

    const std::vector<CaptureDevice> &videoDevices() const { return videoDevices_; }
    const std::vector<CaptureDevice> &audioDevices() const { return audioDevices_; }
    // Encoders installed whose output an AVI file can hold: "MJPEG" and the like for video,
    // "MP3", "A-law", ... for audio, each with the element that makes it.
    const QStringList &videoCompressors() const { return videoCompressors_; }
    const QStringList &audioCompressors() const { return audioCompressors_; }
    QString videoCompressorElement(int index) const;
    QString audioCompressorElement(int index) const;

    static bool virtualDevicesWanted();

private:
    std::vector<CaptureDevice> videoDevices_;
    std::vector<CaptureDevice> audioDevices_;
    QStringList videoCompressors_, videoCompressorElements_;
    QStringList audioCompressors_, audioCompressorElements_;
};
