#include "PreviewSession.h"

#include "MonotonicClock.h"
#include "OwnerThread.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/video/video.h>

// Lives as long as the longest of the session's link and the pipeline's callbacks. The session is
// set before the pipeline plays and never changes; whether the pipeline is still the session's is
// asked on the session's thread.
struct PreviewSession::Link {
    QPointer<PreviewSession> session;
    std::atomic<bool> framePending{false};
};

namespace {

template <class T> void deleteShared(gpointer data) {
    delete static_cast<std::shared_ptr<T> *>(data);
}

// A source that can no longer read its device: unplugged, or taken away.
bool isLostDevice(const GError *error) {
    return error && error->domain == GST_RESOURCE_ERROR &&
           (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_READ ||
            error->code == GST_RESOURCE_ERROR_OPEN_READ ||
            error->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE || error->code == GST_RESOURCE_ERROR_FAILED);
}

} // namespace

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
    link_ = std::make_shared<Link>();
    link_->session = self_;
    attachFrameSink(pipeline.get(), link_);
    watchErrors(pipeline.get(), link_);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        link_.reset();
        return false;
    }
    pipeline_ = std::move(pipeline);
    return true;
}

GstPtr<GstElement> PreviewSession::release() {
    link_.reset();
    return std::move(pipeline_);
}

void PreviewSession::stop() {
    if (GstPtr<GstElement> pipeline = release())
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

bool PreviewSession::takeFrame(qint64 arrivedNanoseconds) {
    if (!pipeline_ || !link_)
        return false;
    link_->framePending = false;
    recentFrames_.push_back(arrivedNanoseconds);
    while (recentFrames_.size() > 2 && recentFrames_.back() - recentFrames_.front() > 1'000'000'000)
        recentFrames_.erase(recentFrames_.begin());
    if (recentFrames_.size() >= 2)
        measuredRate_ =
            (recentFrames_.size() - 1) * 1e9 / double(recentFrames_.back() - recentFrames_.front());
    return true;
}

const GstStructure *PreviewSession::pictureCaps(GstPtr<GstCaps> &holder) const {
    if (!pipeline_)
        return nullptr;
    const GstPtr<GstElement> rate = elementByName(pipeline_.get(), "rate");
    const GstPtr<GstPad> output = rate ? staticPad(rate.get(), "src") : nullptr;
    if (!output)
        return nullptr;
    holder.reset(gst_pad_get_current_caps(output.get()));
    return holder && !gst_caps_is_empty(holder.get()) ? gst_caps_get_structure(holder.get(), 0) : nullptr;
}

QSize PreviewSession::negotiatedSize() const {
    GstPtr<GstCaps> caps;
    int width = 0, height = 0;
    const GstStructure *picture = pictureCaps(caps);
    if (picture && gst_structure_get_int(picture, "width", &width) &&
        gst_structure_get_int(picture, "height", &height))
        return {width, height};
    return {};
}

double PreviewSession::negotiatedRate() const {
    GstPtr<GstCaps> caps;
    int numerator = 0, denominator = 0;
    const GstStructure *picture = pictureCaps(caps);
    if (picture && gst_structure_get_fraction(picture, "framerate", &numerator, &denominator) &&
        denominator > 0)
        return double(numerator) / denominator;
    return 0;
}

void PreviewSession::resetRate() {
    recentFrames_.clear();
    measuredRate_ = 0;
}

void PreviewSession::attachFrameSink(GstElement *pipeline, const std::shared_ptr<Link> &link) {
    // Streaming thread: copy each frame and post it; while one is still waiting, the next is dropped.
    const GstPtr<GstElement> sink = elementByName(pipeline, "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        const std::shared_ptr<Link> &link = *static_cast<std::shared_ptr<Link> *>(data);
        const GstPtr<GstSample> sample(gst_app_sink_pull_sample(appSink));
        if (!sample)
            return GST_FLOW_EOS;
        const qint64 arrived = monotonicNow();
        const QPointer<PreviewSession> &session = link->session;
        if (!link->framePending.exchange(true)) {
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
                postToOwner(session, [frame, arrived, link](PreviewSession *owner) {
                    if (owner->link_ == link)
                        emit owner->frameArrived(frame, arrived);
                });
            } else {
                link->framePending = false;
            }
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new std::shared_ptr<Link>(link),
                               deleteShared<Link>);
}

void PreviewSession::watchErrors(GstElement *pipeline, const std::shared_ptr<Link> &link) {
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
            const bool lostDevice = fromSource && isLostDevice(error.get());
            const QString text = QString::fromUtf8(error ? error->message : "streaming error");
            const int code = error ? error->code : 0;
            const std::shared_ptr<Link> &link = *static_cast<std::shared_ptr<Link> *>(data);
            postToOwner(link->session,
                        [code, text, fromSource, noSpace, lostDevice, link](PreviewSession *session) {
                            if (session->link_ == link)
                                emit session->streamingError(code, text, fromSource, noSpace, lostDevice);
                        });
            return GST_BUS_PASS;
        },
        new std::shared_ptr<Link>(link), deleteShared<Link>);
}
