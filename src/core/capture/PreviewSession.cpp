/*
 * Shows the frames of a capture pipeline and sorts its error messages. own() wraps a pipeline in a
 * PipelineOwner whose bus handler turns errors into streamingError, then show() hooks the "frames"
 * appsink to post copies through a fresh gate. Only one frame is in flight at a time: the
 * streaming thread sets framePending, and takeFrame clears it on the session's thread while
 * keeping a one-second window of arrival times for the measured rate. stop() closes the shown gate
 * and stops the owned pipeline off this thread, counting stops in stopping_; stopped() runs the
 * start left by whenDevicesFree once the last stop ends.
 */
#include "PreviewSession.h"

#include "MonotonicClock.h"
#include "PipelineOwner.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/video/video.h>

#include <atomic>

// What the frame sink's callbacks share with the session, for one pipeline shown. The session is
// reached only through the link, which closes when the pipeline is no longer shown.
struct PreviewSession::FrameSink {
    CallbackLink link;
    PreviewSession *session = nullptr;
    // Set on the streaming thread when a frame is posted and cleared by takeFrame; frames arriving
    // in between are dropped.
    std::atomic<bool> framePending{false};
};

namespace {

// A source that can no longer read its device: unplugged, or taken away.
bool isLostDevice(const GError *error) {
    // A null error, or one outside the resource domain, never counts as a lost device.
    return error && error->domain == GST_RESOURCE_ERROR &&
           (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_READ ||
            error->code == GST_RESOURCE_ERROR_OPEN_READ ||
            error->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE || error->code == GST_RESOURCE_ERROR_FAILED);
}

} // namespace

std::optional<StreamingError> streamingErrorOf(GstMessage *message) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return std::nullopt;
    const GstPtr<GError> error = errorOf(message);
    StreamingError said;
    // Without a GError the code is 0 and the message is the fallback text.
    said.code = error ? error->code : 0;
    said.message = QString::fromUtf8(error ? error->message : "streaming error");
    said.noSpace =
        error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT;
    // The sender derives from GstBaseSrc; lostDevice is only ever set for such senders.
    said.fromSource = GST_IS_BASE_SRC(GST_MESSAGE_SRC(message));
    said.lostDevice = said.fromSource && isLostDevice(error.get());
    return said;
}

PreviewSession::PreviewSession() = default;

PreviewSession::~PreviewSession() {
    stop();
}

QLatin1String PreviewSession::frameBranch() {
    // The appsink holds at most two buffers, drops the oldest when full, and does not wait for the
    // clock.
    return QLatin1String("videoconvert ! video/x-raw,format=BGRx "
                         "! appsink name=frames max-buffers=2 drop=true sync=false");
}

PipelineOwner &PreviewSession::own(GstPtr<GstElement> pipeline) {
    // Stopping first closes the previous gate and counts its stop before own_ is replaced.
    stop();
    own_ = std::make_unique<PipelineOwner>(this, std::move(pipeline), [this](GstMessage *message) {
        if (const std::optional<StreamingError> error = streamingErrorOf(message))
            emit streamingError(error->code, error->message, error->fromSource, error->noSpace,
                                error->lostDevice);
    });
    show(*own_);
    return *own_;
}

void PreviewSession::show(PipelineOwner &pipeline) {
    // Replacing shown_ destroys the previous gate, so posts from a pipeline shown earlier no
    // longer reach the session.
    shown_ = std::make_unique<CallbackGate>(this);
    shownPipeline_.reset(GST_ELEMENT(gst_object_ref(pipeline.get())));
    sink_ = std::make_shared<FrameSink>();
    sink_->link = shown_->link();
    sink_->session = this;
    // Streaming thread: copy each frame and post it; while one is still waiting, the next is dropped.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        FrameSink &sink = PipelineOwner::dataOf<FrameSink>(data);
        const GstPtr<GstSample> sample(gst_app_sink_pull_sample(appSink));
        // A null pull ends the callback with end-of-stream.
        if (!sample)
            return GST_FLOW_EOS;
        // Taken before the pending check, so the time is when the frame reached the sink.
        const qint64 arrived = monotonicNow();
        // exchange returns the old flag: if a frame is still waiting, this one is dropped without
        // being copied.
        if (sink.framePending.exchange(true))
            return GST_FLOW_OK;
        GstVideoInfo info;
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample.get()); // the sample's own
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) ||
            !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // A failed map releases the flag, or no frame would ever be posted again.
            sink.framePending = false;
            return GST_FLOW_OK;
        }
        const QImage frame = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                    GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                                 .copy();
        // The copy above is needed because the image wraps the mapped memory released here.
        gst_buffer_unmap(buffer, &map);
        sink.link.post(
            [session = sink.session, frame, arrived] { emit session->frameArrived(frame, arrived); });
        return GST_FLOW_OK;
    };
    const GstPtr<GstElement> frames = elementByName(pipeline.get(), "frames");
    if (!frames)
        return;
    GstAppSink *appSink = GST_APP_SINK(frames.get());
    // The heap shared_ptr keeps the FrameSink alive for the callbacks; releaseData frees it when
    // the sink drops them.
    gst_app_sink_set_callbacks(appSink, &callbacks, new std::shared_ptr<FrameSink>(sink_),
                               PipelineOwner::releaseData<FrameSink>);
    gst_object_ref(appSink);
    // On release the callbacks are cleared before the extra reference taken above is dropped.
    pipeline.onRelease([appSink] {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(appSink, &none, nullptr, nullptr);
        gst_object_unref(appSink);
    });
}

void PreviewSession::whenDevicesFree(const PipelineOwner &pipeline, std::function<void()> start) {
    // Cleared first, so a later call replaces any start still waiting, even one that now runs at
    // once.
    waitingFor_ = {};
    waitingStart_ = nullptr;
    if (stopping_ == 0) {
        start();
        return;
    }
    // The pipeline's own gate lets stopped() see whether it was stopped meanwhile.
    waitingFor_ = pipeline.gate().link();
    waitingStart_ = std::move(start);
}

void PreviewSession::play(std::function<void()> refused) {
    if (!own_) {
        refused();
        return;
    }
    own_->setStateInBackground(GST_STATE_PLAYING, [refused = std::move(refused)](bool succeeded) {
        if (!succeeded)
            refused();
    });
}

void PreviewSession::stop() {
    shown_.reset();
    shownPipeline_.reset();
    sink_.reset();
    if (!own_)
        return;
    // Counted before the stop begins, so each completion has its increment to undo.
    ++stopping_;
    own_->stop(gate_.link(), [this] { stopped(); });
    own_.reset();
}

void PreviewSession::stopped() {
    // Only the last outstanding stop runs the start: with two pending, the first completion takes
    // 2 to 1 and returns.
    if (--stopping_ > 0 || !waitingStart_)
        return;
    const CallbackLink pipeline = std::exchange(waitingFor_, {});
    const std::function<void()> start = std::exchange(waitingStart_, nullptr);
    // The gate closes on this thread only: a pipeline stopped meanwhile is not started.
    if (pipeline.isOpen())
        start();
}

GstElement *PreviewSession::pipeline() const {
    return own_ ? own_->get() : nullptr;
}

bool PreviewSession::takeFrame(qint64 arrivedNanoseconds) {
    if (!sink_)
        return false;
    sink_->framePending = false;
    recentFrames_.push_back(arrivedNanoseconds);
    // At least two times stay; older ones go while the span exceeds a second. Arrivals at 0, 0.4,
    // 0.8 and 1.2 s drop 0, leaving 2 intervals over 0.8 s: 2.5 frames per second.
    while (recentFrames_.size() > 2 && recentFrames_.back() - recentFrames_.front() > 1'000'000'000)
        recentFrames_.erase(recentFrames_.begin());
    if (recentFrames_.size() >= 2)
        measuredRate_ =
            (recentFrames_.size() - 1) * 1e9 / double(recentFrames_.back() - recentFrames_.front());
    return true;
}

const GstStructure *PreviewSession::pictureCaps(GstPtr<GstCaps> &holder) const {
    if (!shownPipeline_)
        return nullptr;
    // The caps come from the source pad of an element named "rate"; without it, size stays invalid
    // and rate 0.
    const GstPtr<GstElement> rate = elementByName(shownPipeline_.get(), "rate");
    const GstPtr<GstPad> output = rate ? staticPad(rate.get(), "src") : nullptr;
    if (!output)
        return nullptr;
    // holder owns the caps, so the returned structure is valid only while the caller keeps it.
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
