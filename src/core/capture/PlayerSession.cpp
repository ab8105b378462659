#include "PlayerSession.h"

#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "RateChange.h"

#include <QFile>
#include <QFileInfo>

#include <gst/app/gstappsink.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// A clip without pictures still has positions to report and seek to: its 25ths of a second.
constexpr double kSoundOnlyRate = 25;

// How much of the file's start the recognition looks at; enough for every container's header.
constexpr qint64 kRecognitionBytes = 512 * 1024;

// A bin made from a gst-launch description, owned; null when it cannot be made.
GstPtr<GstElement> branchFrom(const QString &description, QString &error) {
    GError *raw = nullptr;
    GstElement *branch = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &raw);
    const GstPtr<GError> refused(raw);
    if (branch)
        gst_object_ref_sink(branch);
    GstPtr<GstElement> owned(branch);
    if (refused || !owned) {
        error = QString::fromUtf8(refused ? refused->message : "no branch");
        return nullptr;
    }
    return owned;
}

} // namespace

// Shared by the session and the pipeline's callbacks, which may outlive it. Everything but the
// atomics and what the mutex guards is set before the pipeline starts; the session is reached only
// through the pipeline's gate.
struct PlayerSession::Link {
    CallbackLink link;
    PlayerSession *session = nullptr;
    QString soundOutput;
    std::atomic<double> volume{1.0};
    std::atomic<bool> hasVideo{false}, hasAudio{false};
    // The picture's and the sound's branches, made before the pipeline plays so that their
    // callbacks are connected on the session's thread; the first stream of each kind takes its own.
    GstPtr<GstElement> videoBranch;
    GstPtr<GstElement> audioBranch;
    QString audioError; // why there is no sound branch: told when a sound stream comes
    std::mutex mutex;
    GstPtr<GstSample> newest; // the frame waiting for the session's thread, guarded by mutex
    bool posted = false;      // a call to take it is on its way, guarded by mutex
};

PlayerSession::PlayerSession(const QString &file, double volume, const QString &soundOutput)
    : file_(file), link_(std::make_shared<Link>()) {
    ensureGstInitialised();
    link_->session = this;
    link_->soundOutput = soundOutput;
    link_->volume = volume;
}

// The pipeline stops, its callbacks disconnected and its gate closed, before the session goes.
PlayerSession::~PlayerSession() = default;

void PlayerSession::stop() {
    if (pipeline_)
        pipeline_->stop();
}

GstElement *PlayerSession::pipeline() const {
    return pipeline_ ? pipeline_->get() : nullptr;
}

bool PlayerSession::recognised() const {
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kRecognitionBytes);
    if (head.isEmpty())
        return false;
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    const GstPtr<GstCaps> caps(gst_type_find_helper_for_data_with_extension(
        nullptr, reinterpret_cast<const guint8 *>(head.constData()), gsize(head.size()),
        QFileInfo(file_).suffix().toUtf8().constData(), &probability));
    if (!caps || gst_caps_is_empty(caps.get()) || gst_caps_is_any(caps.get()))
        return false;
    // Text is found in many files that are not media; subtitles alone show nothing here either.
    const QByteArray type = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    return !type.startsWith("text/") && !type.contains("subtitle");
}

// Streaming thread: the newest frame goes into the mailbox; a call to take it is posted unless one
// is already on its way.
void PlayerSession::keepNewest(Link &link, GstSample *pulled) {
    GstPtr<GstSample> sample(pulled);
    if (!sample)
        return;
    {
        const std::lock_guard lock(link.mutex);
        link.newest = std::move(sample);
        if (std::exchange(link.posted, true))
            return;
    }
    link.link.post([session = link.session] { session->takeFrame(); });
}

void PlayerSession::attachFrameSink(GstElement *branch) {
    const GstPtr<GstElement> sink = elementByName(branch, "frames");
    GstAppSinkCallbacks callbacks{};
    // A paused clip shows its preroll frame; a playing one each frame as the clock reaches it.
    callbacks.new_preroll = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        keepNewest(PipelineOwner::dataOf<Link>(data), gst_app_sink_pull_preroll(appSink));
        return GST_FLOW_OK;
    };
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        keepNewest(PipelineOwner::dataOf<Link>(data), gst_app_sink_pull_sample(appSink));
        return GST_FLOW_OK;
    };
    GstAppSink *appSink = GST_APP_SINK(sink.get());
    gst_app_sink_set_callbacks(appSink, &callbacks, new LinkPtr(link_), PipelineOwner::releaseData<Link>);
    gst_object_ref(appSink);
    pipeline_->onRelease([appSink] {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(appSink, &none, nullptr, nullptr);
        gst_object_unref(appSink);
    });
    // A flushing seek has stopped the streaming thread before the flush ends here: a frame still
    // waiting then shows a place the clip has left.
    const GstPtr<GstPad> pad = staticPad(sink.get(), "sink");
    pipeline_->addProbe(
        pad.get(), GST_PAD_PROBE_TYPE_EVENT_FLUSH,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
                Link &link = PipelineOwner::dataOf<Link>(data);
                const std::lock_guard lock(link.mutex);
                link.newest.reset();
            }
            return GST_PAD_PROBE_OK;
        },
        link_);
}

// The first picture and the first sound each get their branch; other streams stay unlinked.
void PlayerSession::addBranch(GstElement *decoder, GstPad *pad, gpointer data) {
    Link &link = PipelineOwner::dataOf<Link>(data);
    GstPtr<GstCaps> caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()))
        return;
    const QByteArray type = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    const bool video = type.startsWith("video/");
    if (!video && !type.startsWith("audio/"))
        return;
    if ((video ? link.hasVideo : link.hasAudio).exchange(true))
        return;
    GstPtr<GstElement> branch = std::move(video ? link.videoBranch : link.audioBranch);
    if (!branch) {
        const QByteArray error = (video ? QStringLiteral("no branch") : link.audioError).toUtf8();
        GST_ELEMENT_ERROR(decoder, CORE, PAD, ("%s", error.constData()), (nullptr));
        return;
    }
    GstElement *pipeline = GST_ELEMENT_PARENT(decoder);
    gst_bin_add(GST_BIN(pipeline), branch.get()); // the pipeline takes a reference of its own
    gst_element_sync_state_with_parent(branch.get());
    const GstPtr<GstPad> sink = staticPad(branch.get(), "sink");
    gst_pad_link(pad, sink.get());
    // A volume set while the branch was being made reaches it now.
    if (const GstPtr<GstElement> volume = elementByName(branch.get(), "outputvolume"))
        g_object_set(volume.get(), "volume", link.volume.load(), nullptr);
}

bool PlayerSession::start() {
    GstPtr<GstElement> pipeline(gst_pipeline_new(nullptr));
    gst_object_ref_sink(pipeline.get());
    GstElement *decoder = gst_element_factory_make("uridecodebin", "decode");
    QString error;
    link_->videoBranch =
        branchFrom(QStringLiteral("videoconvert ! video/x-raw,format=BGRx "
                                  "! appsink name=frames sync=true max-buffers=1 enable-last-sample=false"),
                   error);
    link_->audioBranch = branchFrom(QStringLiteral("audioconvert ! scaletempo ! audioconvert ! audioresample "
                                                   "! volume name=outputvolume volume=%1 ! %2")
                                        .arg(link_->volume.load())
                                        .arg(link_->soundOutput),
                                    link_->audioError);
    if (!pipeline || !decoder || !link_->videoBranch) {
        if (decoder)
            gst_object_unref(gst_object_ref_sink(decoder));
        return false;
    }
    const GstPtr<gchar> uri(gst_filename_to_uri(QFile::encodeName(file_).constData(), nullptr));
    g_object_set(decoder, "uri", uri.get(), nullptr);
    gst_bin_add(GST_BIN(pipeline.get()), decoder);
    pipeline_ = std::make_unique<PipelineOwner>(this, std::move(pipeline),
                                                [this](GstMessage *message) { handle(message); });
    link_->link = pipeline_->gate().link();
    attachFrameSink(link_->videoBranch.get());
    // Other speeds: the sound keeps to the clock as the pictures do.
    if (link_->audioBranch) {
        const GstPtr<GstPad> soundPad = staticPad(link_->audioBranch.get(), "sink");
        clearDecodingTimes(*pipeline_, soundPad.get());
    }
    pipeline_->connectSignal(decoder, "pad-added", G_CALLBACK(addBranch), link_);
    if (pipeline_->setState(GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        stop();
        return false;
    }
    return true;
}

// The session's thread: what the bus says, read off it as it comes.
void PlayerSession::handle(GstMessage *message) {
    const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_->get());
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        const GstPtr<GError> error = errorOf(message);
        emit failed(QString::fromUtf8(error ? error->message : "streaming error"));
        break;
    }
    case GST_MESSAGE_EOS:
        emit ended();
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (fromPipeline)
            emit prerolled();
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        emit durationChanged();
        break;
    case GST_MESSAGE_STATE_CHANGED: {
        GstState now = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &now, nullptr);
        if (fromPipeline && now == GST_STATE_PLAYING)
            emit playing();
        break;
    }
    default:
        break;
    }
}

void PlayerSession::takeFrame() {
    GstPtr<GstSample> sample;
    {
        const std::lock_guard lock(link_->mutex);
        sample = std::move(link_->newest);
        link_->posted = false;
    }
    if (!sample)
        return;
    GstBuffer *buffer = gst_sample_get_buffer(sample.get()); // the sample's own
    GstVideoInfo info;
    GstMapInfo map;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) ||
        !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const QImage frame = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                             .copy();
    gst_buffer_unmap(buffer, &map);
    qint64 streamTime = -1;
    guint64 position = 0;
    if (const GstSegment *segment = gst_sample_get_segment(sample.get());
        segment && GST_BUFFER_PTS_IS_VALID(buffer)) {
        // Before the segment's start (the frame a seek landed inside) counts as its start.
        const int sign =
            gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer), &position);
        streamTime = sign > 0 ? qint64(position) : sign < 0 ? 0 : -1;
    }
    emit frameArrived(frame, streamTime);
}

void PlayerSession::setPlaying(bool playing) {
    if (pipeline_)
        pipeline_->setState(playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

bool PlayerSession::seek(double rate, qint64 positionNs) {
    GstElement *running = pipeline();
    if (!running)
        return false;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const gint64 position = std::max<qint64>(positionNs, 0);
    // Backwards plays from the position down to the start; forwards has no end but the clip's.
    if (rate < 0)
        return gst_element_seek(running, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                GST_SEEK_TYPE_SET, position);
    return gst_element_seek(running, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, position,
                            GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE);
}

qint64 PlayerSession::positionNs() const {
    gint64 position = -1;
    GstElement *running = pipeline();
    if (!running || !gst_element_query_position(running, GST_FORMAT_TIME, &position))
        return -1;
    return position;
}

PlayerSession::StreamInfo PlayerSession::streamInfo() const {
    StreamInfo info;
    GstElement *running = pipeline();
    if (!running)
        return info;
    gint64 duration = 0;
    if (gst_element_query_duration(running, GST_FORMAT_TIME, &duration) && duration > 0)
        info.durationNs = duration;
    const double seconds = info.durationNs / 1e9;
    const GstPtr<GstElement> frames = elementByName(running, "frames");
    const GstPtr<GstPad> pad = frames ? staticPad(frames.get(), "sink") : nullptr;
    const GstPtr<GstCaps> caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    if (!caps || gst_caps_is_empty(caps.get())) {
        info.frameRate = kSoundOnlyRate;
        info.frameCount = std::llround(seconds * kSoundOnlyRate);
        return info;
    }
    info.hasVideo = true;
    const GstStructure *picture = gst_caps_get_structure(caps.get(), 0);
    int width = 0, height = 0, numerator = 0, denominator = 0;
    if (gst_structure_get_int(picture, "width", &width) && gst_structure_get_int(picture, "height", &height))
        info.videoSize = QSize(width, height);
    // The container's own count where it keeps one (AVI does); otherwise from the duration.
    gint64 count = 0;
    if (gst_pad_peer_query_duration(pad.get(), GST_FORMAT_DEFAULT, &count) && count > 0)
        info.frameCount = count;
    if (gst_structure_get_fraction(picture, "framerate", &numerator, &denominator) && numerator > 0 &&
        denominator > 0)
        info.frameRate = double(numerator) / denominator;
    else if (info.frameCount > 0 && seconds > 0)
        info.frameRate = info.frameCount / seconds;
    if (info.frameCount <= 0)
        info.frameCount = std::llround(seconds * info.frameRate);
    return info;
}

void PlayerSession::setVolume(double linear) {
    link_->volume = linear;
    if (GstElement *running = pipeline())
        if (const GstPtr<GstElement> volume = elementByName(running, "outputvolume"))
            g_object_set(volume.get(), "volume", linear, nullptr);
}
