#pragma once

#include "GstPtr.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

// Watches the system's capture devices come and go. GStreamer's device monitor reports on its own
// thread; each arrival or removal is posted to the watch's thread and announced there. Devices
// present when the watch starts are not arrivals, though some providers report them as added.
class DeviceWatch : public QObject {
    Q_OBJECT
public:
    DeviceWatch();
    ~DeviceWatch() override;

    // The running monitor, for listing the devices it knows.
    GstDeviceMonitor *monitor() const { return monitor_.get(); }

signals:
    void deviceChanged(bool arrival, bool video, const QString &name);

private:
    GstPtr<GstDeviceMonitor> monitor_;
    QPointer<DeviceWatch> self_{this};
    std::atomic<bool> starting_{true};
};
