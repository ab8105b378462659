#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <span>

typedef struct _GstElement GstElement;

// The picture (processing amplifier) properties in the order the recorder numbers them.
enum TVideoQuality {
    vq_Brightness,
    vq_Contrast,
    vq_Hue,
    vq_Saturation,
    vq_Sharpness,
    vq_Gamma,
    vq_WhiteBalance,
    vq_Gain,
    vq_ColorEnable,
    vq_BacklightCompensation,
};
inline constexpr int videoQualityCount = 10;

// The camera-control properties in their standard order.
enum TCameraControl { cc_Pan, cc_Tilt, cc_Roll, cc_Zoom, cc_Exposure, cc_Iris, cc_Focus };
inline constexpr int cameraControlCount = 7;

enum class PropertyKind { VideoQuality, CameraControl };
int propertyCount(PropertyKind kind);

// The video-control bits, the same in the device's capability mask and in the mode it is given.
enum TVideoControlFlag {
    vc_FlipHorizontal = 1,
    vc_FlipVertical = 2,
    vc_ExternalTriggerEnable = 4,
    vc_Trigger = 8,
};

// What the device tells of one property; everything else is 0 when it does not support it.
struct DeviceProperty {
    bool supported = false;
    int minimum = 0;
    int maximum = 0;
    int step = 0;
    int defaultValue = 0;
    int value = 0;
    bool canBeAutomatic = false; // the device has an automatic control for it
};

// The TV tuner's input.
enum TvInputType { tv_Cable = 0, tv_Antenna = 1 };

// The thirteen VCR commands in menu order become these external-device transport modes.
inline constexpr int vcrCommandCount = 13;
inline constexpr std::array<int, vcrCommandCount> vcrTransportModes{
    4296, // play
    4297, // stop
    4298, // freeze
    4300, // fast forward
    4301, // rewind
    4302, // record
    4904, // record freeze
    4304, // step forward
    4905, // step reverse
    5029, // play fastest forward
    5030, // play slowest forward
    5031, // play fastest reverse
    5032, // play slowest reverse
};
// -1 for a number outside the table.
int transportModeOfCommand(int command);

// One control of the device as its own settings page lists it.
struct DeviceControlInfo {
    enum Type { Integer, Boolean, Menu };
    quint32 id = 0;
    QString name;
    Type type = Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    QStringList menuItems; // for Menu: the names of minimum .. maximum, empty where the device has none
};

// The controls of the open video device: picture and camera properties, the automatic flag of each
// kind, the video-control bits, the transport and the full list of the device's own controls.
class DeviceControls {
public:
    virtual ~DeviceControls() = default;

    virtual DeviceProperty property(PropertyKind kind, int number) const = 0;
    // Writes the value in manual mode; false when the device refuses it.
    virtual bool setProperty(PropertyKind kind, int number, int value) = 0;
    virtual bool automatic(PropertyKind kind) const = 0;
    // Puts every property of that kind that can be automatic under the device's control, or back.
    virtual void setAutomatic(PropertyKind kind, bool on) = 0;

    virtual int videoControlMask() const = 0;
    virtual int videoControlMode() const = 0;
    virtual void setVideoControlMode(int mode) = 0;

    virtual QList<DeviceControlInfo> controls() const = 0;
    virtual bool setControl(quint32 id, int value) = 0;

    // The external transport; without one every command fails.
    virtual bool sendTransportMode(int) { return false; }
    virtual int transportMode() const { return 0; }
};

// The simulated capture card: every property with a range of its own (hue from -10000 to 10000),
// both automatic flags, all four video-control bits and a transport taking every command. It keeps
// what it is given for as long as it lives.
class SimulatedCardControls : public DeviceControls {
public:
    SimulatedCardControls();

    DeviceProperty property(PropertyKind kind, int number) const override;
    bool setProperty(PropertyKind kind, int number, int value) override;
    bool automatic(PropertyKind kind) const override;
    void setAutomatic(PropertyKind kind, bool on) override;
    int videoControlMask() const override { return 0xF; }
    int videoControlMode() const override { return videoControlMode_; }
    void setVideoControlMode(int mode) override { videoControlMode_ = mode & videoControlMask(); }
    QList<DeviceControlInfo> controls() const override;
    bool setControl(quint32 id, int value) override;
    bool sendTransportMode(int mode) override;
    int transportMode() const override { return transportMode_; }

    // The card's own picture processing, so that its settings show: brightness, contrast, hue,
    // saturation and colour, then the flips of its video-control mode. A pipeline fragment to put
    // right after its source, and the same settings put on a running pipeline's elements.
    QString pictureChain() const;
    void applyPicture(GstElement *pipeline) const;

private:
    std::span<DeviceProperty> properties(PropertyKind kind);
    std::span<const DeviceProperty> properties(PropertyKind kind) const;
    std::array<DeviceProperty, videoQualityCount> quality_;
    std::array<DeviceProperty, cameraControlCount> camera_;
    bool qualityAutomatic_ = false;
    bool cameraAutomatic_ = false;
    int videoControlMode_ = 0;
    int transportMode_ = 4297; // stopped
};
