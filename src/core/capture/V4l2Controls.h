#pragma once

#include "DeviceControls.h"

#include <linux/videodev2.h>

#include <array>
#include <memory>
#include <vector>

// Which V4L2 controls stand for the recorder's properties, worked out from what VIDIOC_QUERYCTRL
// tells, so that it can be checked without a device.
struct V4l2ControlMap {
    // A switch that puts properties under the device's automatic control.
    struct Automatic {
        quint32 id = 0;
        std::vector<int> onValues; // tried in order: a menu may lack some of them
        int offValue = 0;
    };
    struct Entry {
        quint32 id = 0;       // 0: not supported
        DeviceProperty range; // value left 0: read from the device
        int automatic = -1;   // index into the kind's automatic switches
    };
    std::array<Entry, videoQualityCount> quality;
    std::array<Entry, cameraControlCount> camera;
    std::vector<Automatic> qualityAutomatic;
    std::vector<Automatic> cameraAutomatic;
    quint32 flipHorizontalId = 0;
    quint32 flipVerticalId = 0;

    bool hasVideoQuality() const;
    bool hasCameraControl() const;
    int videoControlMask() const;
    const Entry &entry(PropertyKind kind, int number) const;
    const std::vector<Automatic> &automatics(PropertyKind kind) const;
};

V4l2ControlMap mapV4l2Controls(const std::vector<v4l2_queryctrl> &controls);

// Every control the device at fd offers (VIDIOC_QUERY_EXT_CTRL, or VIDIOC_QUERYCTRL on older
// drivers), in the device's order.
std::vector<v4l2_queryctrl> queryV4l2Controls(int fd);

// The picture and camera controls of a V4L2 device, read and written through VIDIOC_G_CTRL and
// VIDIOC_S_CTRL on a descriptor of its own, open as long as this lives.
class V4l2DeviceControls : public DeviceControls {
public:
    // Null when the device cannot be opened.
    static std::unique_ptr<V4l2DeviceControls> open(const QString &devicePath);
    ~V4l2DeviceControls() override;
    V4l2DeviceControls(const V4l2DeviceControls &) = delete;
    V4l2DeviceControls &operator=(const V4l2DeviceControls &) = delete;

    DeviceProperty property(PropertyKind kind, int number) const override;
    bool setProperty(PropertyKind kind, int number, int value) override;
    bool automatic(PropertyKind kind) const override;
    void setAutomatic(PropertyKind kind, bool on) override;
    int videoControlMask() const override { return map_.videoControlMask(); }
    int videoControlMode() const override;
    void setVideoControlMode(int mode) override;
    QList<DeviceControlInfo> controls() const override;
    bool setControl(quint32 id, int value) override;

private:
    V4l2DeviceControls(int fd, std::vector<v4l2_queryctrl> queried);
    bool read(quint32 id, int &value) const;
    bool write(quint32 id, int value);
    bool automaticOn(const V4l2ControlMap::Automatic &automatic) const;

    int fd_;
    std::vector<v4l2_queryctrl> queried_;
    V4l2ControlMap map_;
};
