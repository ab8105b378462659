#include "DeviceWatch.h"

#include "OwnerThread.h"

DeviceWatch::DeviceWatch() : monitor_(gst_device_monitor_new()) {
    gst_device_monitor_add_filter(monitor_.get(), "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor_.get(), "Audio/Source", nullptr);
    const GstPtr<GstBus> bus(gst_device_monitor_get_bus(monitor_.get()));
    // The monitor's thread. Every message is dropped, and released, here.
    gst_bus_set_sync_handler(
        bus.get(),
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            auto *watch = static_cast<DeviceWatch *>(data);
            const bool added = GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED;
            if ((added && watch->starting_) ||
                (!added && GST_MESSAGE_TYPE(message) != GST_MESSAGE_DEVICE_REMOVED))
                return dropMessage(message);
            GstDevice *parsed = nullptr;
            if (added)
                gst_message_parse_device_added(message, &parsed);
            else
                gst_message_parse_device_removed(message, &parsed);
            const GstPtr<GstDevice> device(parsed);
            const GstPtr<gchar> name(gst_device_get_display_name(device.get()));
            const bool video = gst_device_has_classes(device.get(), "Video/Source");
            postToOwner(watch->self_,
                        [added, video, deviceName = QString::fromUtf8(name.get())](DeviceWatch *watch) {
                            emit watch->deviceChanged(added, video, deviceName);
                        });
            return dropMessage(message);
        },
        this, nullptr);
    gst_device_monitor_start(monitor_.get());
    starting_ = false;
}

DeviceWatch::~DeviceWatch() {
    gst_device_monitor_stop(monitor_.get());
    const GstPtr<GstBus> bus(gst_device_monitor_get_bus(monitor_.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}
