/*
 * Measures each stream of an AVI file by playing it through GStreamer's avidemux into fake sinks
 * and watching the buffers pass. readAviStreamDurations links filesrc into avidemux. As the
 * demuxer adds each pad, linkToSink gives it a sink of its own and, for video_ and audio_ pads, a
 * probe that feeds that stream's StreamReading inside the Reading on the caller's stack. A result
 * comes back only when the bus reports end of stream within 30 seconds.
 */
#include "AviStreams.h"

#include <QFile>

#include <gst/gst.h>

#include <algorithm>

namespace {

struct StreamReading {
    GstClockTime end = 0;
    qint64 buffers = 0;
};

struct Reading {
    GstElement *pipeline = nullptr;
    StreamReading video;
    StreamReading audio;
};

// Where each buffer of a stream ends; the last one tells the stream's duration.
GstPadProbeReturn noteEnd(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    auto *stream = static_cast<StreamReading *>(data);
    ++stream->buffers;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
        // A buffer without a duration counts as ending at its PTS. A frame at 2.0 s lasting 0.04 s
        // moves the end to 2.04 s. A buffer without a PTS is counted but does not move the end.
        stream->end = std::max(stream->end, GST_BUFFER_PTS(buffer) + duration);
    }
    return GST_PAD_PROBE_OK;
}

// Each stream the demuxer finds runs into a sink of its own, as fast as it can be read.
void linkToSink(GstElement *, GstPad *pad, gpointer data) {
    auto *reading = static_cast<Reading *>(data);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // With sync off, the sink takes buffers without waiting for the clock, so a long file is read
    // in far less than its playing time.
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(reading->pipeline), sink);
    // The sink joins a pipeline that is already running, so its state has to be raised to the
    // pipeline's before it accepts data.
    gst_element_sync_state_with_parent(sink);
    GstPad *input = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
    gchar *name = gst_pad_get_name(pad);
    const bool video = g_str_has_prefix(name, "video_");
    const bool audio = g_str_has_prefix(name, "audio_");
    g_free(name);
    if (video || audio)
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, noteEnd, video ? &reading->video : &reading->audio,
                          nullptr);
}

} // namespace

std::optional<AviStreamDurations> readAviStreamDurations(const QString &path) {
    gst_init_check(nullptr, nullptr, nullptr);
    Reading reading;
    reading.pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("filesrc", nullptr);
    GstElement *demuxer = gst_element_factory_make("avidemux", nullptr);
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    gst_bin_add_many(GST_BIN(reading.pipeline), source, demuxer, nullptr);
    gst_element_link(source, demuxer);
    g_signal_connect(demuxer, "pad-added", G_CALLBACK(linkToSink), &reading);

    gst_element_set_state(reading.pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(reading.pipeline);
    GstMessage *end =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // An error message, or no message at all within 30 seconds, which leaves end null, makes the
    // whole result empty.
    const bool whole = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(reading.pipeline, GST_STATE_NULL);
    gst_object_unref(reading.pipeline);
    if (!whole)
        return std::nullopt;
    return AviStreamDurations{double(reading.video.end) / GST_SECOND, double(reading.audio.end) / GST_SECOND,
                              reading.video.buffers};
}
