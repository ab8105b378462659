#pragma once

#include <gst/gst.h>

#include <memory>

// Releases what GStreamer handed over, the way its type is released. Every type has its own entry,
// so that a type without one fails to compile instead of being released the wrong way.
struct GstUnref {
    // Reference-counted GstObjects.
    void operator()(GstElement *element) const { gst_object_unref(element); }
    void operator()(GstPad *pad) const { gst_object_unref(pad); }
    void operator()(GstBus *bus) const { gst_object_unref(bus); }
    void operator()(GstDevice *device) const { gst_object_unref(device); }
    void operator()(GstDeviceMonitor *monitor) const { gst_object_unref(monitor); }
    void operator()(GstElementFactory *factory) const { gst_object_unref(factory); }
    void operator()(GstClock *clock) const { gst_object_unref(clock); }
    // Mini objects.
    void operator()(GstMessage *message) const { gst_message_unref(message); }
    void operator()(GstCaps *caps) const { gst_caps_unref(caps); }
    void operator()(GstSample *sample) const { gst_sample_unref(sample); }
    void operator()(GstEvent *event) const { gst_event_unref(event); }
    void operator()(GstBuffer *buffer) const { gst_buffer_unref(buffer); }
    // Plain allocations.
    void operator()(GstStructure *structure) const { gst_structure_free(structure); }
    void operator()(GError *error) const { g_error_free(error); }
    void operator()(gchar *text) const { g_free(text); }
};

// The one owning pointer for GStreamer objects: it takes over a reference (or a copy) the caller
// was given and releases it once.
template <class T> using GstPtr = std::unique_ptr<T, GstUnref>;

// The usual getters, answering owning pointers.
inline GstPtr<GstElement> elementByName(GstElement *bin, const char *name) {
    return GstPtr<GstElement>(gst_bin_get_by_name(GST_BIN(bin), name));
}
inline GstPtr<GstPad> staticPad(GstElement *element, const char *name) {
    return GstPtr<GstPad>(gst_element_get_static_pad(element, name));
}
inline GstPtr<GstBus> busOf(GstElement *element) {
    return GstPtr<GstBus>(gst_element_get_bus(element));
}
// What a bus sync handler answers for a message it drops: the handler owns a message it drops and
// must release it, or the message keeps its source, and with it the whole pipeline, alive.
inline GstBusSyncReply dropMessage(GstMessage *message) {
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The error an error message carries (null when it carries none).
inline GstPtr<GError> errorOf(GstMessage *message) {
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    return GstPtr<GError>(error);
}
