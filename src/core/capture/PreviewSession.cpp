#include "PreviewSession.h"

#include "MonotonicClock.h"
#include "OwnerThread.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/video/video.h>

PreviewSession::PreviewSession() = default;

PreviewSession::~PreviewSession() {
    stop();
}

QLatin1String PreviewSession::frameBranch() {
    return QLatin1String("videoconvert ! video/x-raw,format=BGRx "
                         "! appsink name=frames max-buffers=2 drop=true sync=false");
}

bool PreviewSession::run(GstPtr<GstElement> pipeline) {
    // One pipeline at a time: one still running is stopped before it is let go.
    stop();
    framePending_ = false;
    attachFrameSink(pipeline.get());
    watchErrors(pipeline.get());
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        return false;
    }
    pipeline_ = std::move(pipeline);
    return true;
}

void PreviewSession::stop() {
    if (pipeline_) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        pipeline_.reset();
    }
}

bool PreviewSession::takeFrame(qint64 arrivedNanoseconds) {
    if (!pipeline_)
        return false;
    framePending_ = false;
    recentFrames_.push_back(arrivedNanoseconds);
    while (recentFrames_.size() > 2 && recentFrames_.back() - recentFrames_.front() > 1'000'000'000)
        recentFrames_.erase(recentFrames_.begin());
    if (recentFrames_.size() >= 2)
        measuredRate_ =
            (recentFrames_.size() - 1) * 1e9 / double(recentFrames_.back() - recentFrames_.front());
    return true;
}

void PreviewSession::resetRate() {
    recentFrames_.clear();
    measuredRate_ = 0;
}

void PreviewSession::attachFrameSink(GstElement *pipeline) {
    // Streaming thread: copy each frame and post it; while one is still waiting, the next is dropped.
    const GstPtr<GstElement> sink = elementByName(pipeline, "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        auto *self = static_cast<PreviewSession *>(data);
        const GstPtr<GstSample> sample(gst_app_sink_pull_sample(appSink));
        if (!sample)
            return GST_FLOW_EOS;
        const qint64 arrived = monotonicNow();
        if (!self->framePending_.exchange(true)) {
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample.get()); // the sample's own
            if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const QImage frame =
                    QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                           GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                        .copy();
                gst_buffer_unmap(buffer, &map);
                postToOwner(self->self_, [frame, arrived](PreviewSession *session) {
                    emit session->frameArrived(frame, arrived);
                });
            } else {
                self->framePending_ = false;
            }
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
}

void PreviewSession::watchErrors(GstElement *pipeline) {
    // Errors from any element reach the session's thread.
    gst_bus_set_sync_handler(
        GST_ELEMENT_BUS(pipeline),
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            // Only errors are kept on the bus, for the end of a recording to look at; nothing else
            // piles up there during a long recording.
            if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
                return dropMessage(message);
            const GstPtr<GError> error = errorOf(message);
            const bool noSpace = error && error->domain == GST_RESOURCE_ERROR &&
                                 error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT;
            const bool fromSource = GST_IS_BASE_SRC(GST_MESSAGE_SRC(message));
            const QString text = QString::fromUtf8(error ? error->message : "streaming error");
            const int code = error ? error->code : 0;
            postToOwner(static_cast<PreviewSession *>(data)->self_,
                        [code, text, fromSource, noSpace](PreviewSession *session) {
                            emit session->streamingError(code, text, fromSource, noSpace);
                        });
            return GST_BUS_PASS;
        },
        this, nullptr);
}
