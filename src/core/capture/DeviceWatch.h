#pragma once

#include "GstPtr.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class BusWatch;

// Watches the system's capture devices come and go. GStreamer's device monitor reports on its bus;
// each arrival or removal is read on the watch's thread and announced there. Starting the monitor
// waits for its providers, and a sound server that does not answer holds that up for long, so the
// watch only makes the monitor: a worker starts it (Monitor::start). Devices present when the
// monitor starts are not arrivals, though some providers report them as added.
class DeviceWatch : public QObject {
    Q_OBJECT
public:
    // The monitor as the watch and its workers share it: a worker starts it and lists its devices,
    // while the watch may go at any time.
    class Monitor {
    public:
        Monitor();
        ~Monitor();
        Monitor(const Monitor &) = delete;
        Monitor &operator=(const Monitor &) = delete;

        GstDeviceMonitor *get() const { return monitor_.get(); }
        // Any thread but the window's: starts the monitor, waiting for its providers. Once; later
        // calls wait for that start to end. Nothing is started after drop().
        void start();
        // The watch's going: the monitor stops now, or when a start under way has ended.
        void drop();

    private:
        GstPtr<GstDeviceMonitor> monitor_;
        std::mutex starting_; // held through the start
        std::mutex state_;
        bool startAsked_ = false, running_ = false, dropped_ = false;
    };

    DeviceWatch();
    ~DeviceWatch() override;

    const std::shared_ptr<Monitor> &monitor() const { return monitor_; }

signals:
    void deviceChanged(bool arrival, bool video, const QString &name);

private:
    void handle(GstMessage *message);

    std::shared_ptr<Monitor> monitor_;
    std::unique_ptr<BusWatch> bus_;
    bool started_ = false; // the start's end has been read off the bus
};
