/*
 * Runs the device monitor for the watch. The monitor is created with video and audio source
 * filters but started elsewhere, and a BusWatch hands each of its bus messages to handle. Start
 * posts a marker after gst_device_monitor_start returns, so handle can skip the additions reported
 * before it, which describe devices already present. The state mutex orders start against drop, so
 * a watch destroyed mid-start still has its monitor stopped.
 */
#include "DeviceWatch.h"

#include "BusWatch.h"
#include "PipelineParsing.h"

namespace {

// Posted on the monitor's bus once its start has ended: what came before it was there already.
constexpr const char *kStartedMark = "vireco-device-monitor-started";

} // namespace

DeviceWatch::Monitor::Monitor() {
    ensureGstInitialised();
    monitor_.reset(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor_.get(), "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor_.get(), "Audio/Source", nullptr);
}

DeviceWatch::Monitor::~Monitor() {
    drop();
}

void DeviceWatch::Monitor::start() {
    // Holding starting_ through the whole start makes a second caller wait until the first start
    // has ended.
    const std::lock_guard starting(starting_);
    {
        const std::lock_guard lock(state_);
        // Only the first call goes on, and a start after drop does nothing; the state lock is
        // released before the slow start so drop can run meanwhile.
        if (std::exchange(startAsked_, true) || dropped_)
            return;
    }
    const bool running = gst_device_monitor_start(monitor_.get());
    const GstPtr<GstBus> bus(gst_device_monitor_get_bus(monitor_.get()));
    // Posted after the start, so it lands on the bus behind the devices the providers reported
    // while starting.
    gst_bus_post(bus.get(), gst_message_new_application(nullptr, gst_structure_new_empty(kStartedMark)));
    const std::lock_guard lock(state_);
    running_ = running;
    // The watch went while the providers were being asked.
    if (running_ && dropped_) {
        gst_device_monitor_stop(monitor_.get());
        running_ = false;
    }
}

void DeviceWatch::Monitor::drop() {
    const std::lock_guard lock(state_);
    dropped_ = true;
    // Stops only a running monitor; during a start running_ is still false, and start itself stops
    // the monitor when it sees dropped_.
    if (std::exchange(running_, false))
        gst_device_monitor_stop(monitor_.get());
}

DeviceWatch::DeviceWatch() : monitor_(std::make_shared<Monitor>()) {
    bus_ = std::make_unique<BusWatch>(GstPtr<GstBus>(gst_device_monitor_get_bus(monitor_->get())),
                                      [this](GstMessage *message) { handle(message); });
}

DeviceWatch::~DeviceWatch() {
    // The bus watch goes first so handle is no longer called on this object; workers may still
    // hold the shared monitor, so it is only dropped here.
    bus_.reset();
    monitor_->drop();
}

void DeviceWatch::handle(GstMessage *message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, kStartedMark))
            started_ = true;
        return;
    case GST_MESSAGE_DEVICE_ADDED:
    case GST_MESSAGE_DEVICE_REMOVED:
        break;
    default:
        return;
    }
    const bool added = GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED;
    // Additions before the marker are devices already present and are skipped; removals are always
    // announced.
    if (added && !started_)
        return;
    GstDevice *parsed = nullptr;
    if (added)
        gst_message_parse_device_added(message, &parsed);
    else
        gst_message_parse_device_removed(message, &parsed);
    const GstPtr<GstDevice> device(parsed);
    const GstPtr<gchar> name(gst_device_get_display_name(device.get()));
    emit deviceChanged(added, gst_device_has_classes(device.get(), "Video/Source"),
                       QString::fromUtf8(name.get()));
}
