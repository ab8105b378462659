/*
 * Holds a catalog of capture devices scanned at construction and the user's chosen index into each
 * of its lists, and runs a GStreamer preview of the current video device. Setters check an index
 * against the current device's lists before keeping it, and the ones that change what the pipeline
 * asks for rebuild a running preview. StartPreview builds a pipeline description from the device's
 * source and the chosen size and rate. The appsink callback, on GStreamer's streaming thread,
 * copies one frame at a time and queues it to deliverFrame on the engine's thread. deliverFrame
 * measures the frame rate and emits frameReady.
 */
#include "TCaptureEngine.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <ctime>

namespace {

// Nanoseconds on a clock that never jumps back, so differences between frame times stay
// meaningful.
qint64 monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool inRange(int index, const QStringList &list) {
    return index >= 0 && index < list.size();
}

} // namespace

// The running preview: the device's source into an appsink whose frames are posted to the engine.
struct TCaptureEngine::Preview {
    // Owned by the Preview; the destructor stops and releases it.
    GstElement *pipeline = nullptr;
    // Set by the streaming thread when it posts a frame and cleared by deliverFrame, so at most
    // one frame is queued to the engine at a time.
    std::atomic<bool> framePending{false};
    // A guarded pointer, so a frame queued after the engine is destroyed is dropped instead of
    // delivered.
    QPointer<TCaptureEngine> owner;

    ~Preview() {
        if (pipeline) {
            // Brought to NULL before the last reference goes, so the pipeline stops streaming
            // before it is released.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

TCaptureEngine::TCaptureEngine(QObject *parent)
    : QObject(parent), catalog_(DeviceCatalog::scan()), storagePath_(QDir::currentPath()) {
    // The first devices open once whoever made the engine has connected to its notifications.
    QMetaObject::invokeMethod(
        this,
        [this] {
            openVideoDevice();
            if (!catalog_.audioDevices().empty())
                emit OnChangeAudioDevice();
            if (AutoStartPreview && currentVideoDevice())
                StartPreview();
        },
        Qt::QueuedConnection);
}

TCaptureEngine::~TCaptureEngine() {
    StopPreview();
}

const char *TCaptureEngine::severityName(int severity) {
    switch (severity) {
    case Informational:
        return "Informational";
    case Warning:
        return "Warning";
    // Any value other than Informational or Warning is reported as "Error".
    default:
        return "Error";
    }
}

void TCaptureEngine::reportError(Severity severity, const QString &message) {
    // Always reported with code 0.
    emit OnErrorLog(0, QString::fromLatin1(severityName(severity)), message);
}

const CaptureDevice *TCaptureEngine::currentVideoDevice() const {
    const auto &devices = catalog_.videoDevices();
    // Null when no device is chosen or the index lies outside the catalog, as it does for an empty
    // catalog.
    return videoDevice_ >= 0 && videoDevice_ < static_cast<int>(devices.size()) ? &devices[videoDevice_]
                                                                                : nullptr;
}

namespace {
QStringList namesOf(const std::vector<CaptureDevice> &devices) {
    QStringList names;
    for (const CaptureDevice &device : devices)
        names << device.name;
    return names;
}
} // namespace

QString TCaptureEngine::VideoDevices() const {
    return listText(namesOf(catalog_.videoDevices()));
}
QString TCaptureEngine::AudioDevices() const {
    return listText(namesOf(catalog_.audioDevices()));
}
QString TCaptureEngine::VideoCompressors() const {
    return listText(catalog_.videoCompressors());
}
QString TCaptureEngine::AudioCompressors() const {
    return listText(catalog_.audioCompressors());
}

QString TCaptureEngine::VideoSizes() const {
    const CaptureDevice *device = currentVideoDevice();
    return device ? listText(device->sizes) : QString();
}

QString TCaptureEngine::VideoSubtypes() const {
    const CaptureDevice *device = currentVideoDevice();
    return device ? listText(device->subtypes) : QString();
}

QString TCaptureEngine::AnalogVideoStandards() const {
    const CaptureDevice *device = currentVideoDevice();
    return device ? listText(device->analogStandards) : QString();
}

QString TCaptureEngine::VideoInputs() const {
    const CaptureDevice *device = currentVideoDevice();
    return device ? listText(device->videoInputs) : QString();
}

QString TCaptureEngine::AudioInputs() const {
    const auto &devices = catalog_.audioDevices();
    return audioDevice_ >= 0 && audioDevice_ < static_cast<int>(devices.size())
               ? listText(devices[audioDevice_].audioInputs)
               : QString();
}

QString TCaptureEngine::AudioFormats() const {
    return listText(audioFormatNames());
}

CaptureCapabilities TCaptureEngine::capabilities() const {
    const CaptureDevice *device = currentVideoDevice();
    return device ? device->capabilities : CaptureCapabilities{};
}

void TCaptureEngine::openVideoDevice() {
    const CaptureDevice *device = currentVideoDevice();
    if (!device)
        return;
    // A new device starts from the first entry of each of its lists and from its own default frame
    // rate.
    videoSize_ = videoSubtype_ = analogStandard_ = videoInput_ = 0;
    frameRate_ = device->defaultFrameRate;
    emit OnChangeVideoDevice();
}

void TCaptureEngine::setVideoDevice(int index) {
    // A negative index is ignored silently; only an index past the end is reported.
    if (index < 0 || index >= static_cast<int>(catalog_.videoDevices().size())) {
        if (index >= 0)
            reportError(Error, QStringLiteral("video device index out of range"));
        return;
    }
    const bool wasPreviewing = previewing_;
    // The preview is built from the current device, so it is stopped before the index changes and
    // rebuilt afterwards.
    StopPreview();
    videoDevice_ = index;
    openVideoDevice();
    if (wasPreviewing || AutoStartPreview)
        StartPreview();
}

void TCaptureEngine::setAudioDevice(int index) {
    if (index < 0 || index >= static_cast<int>(catalog_.audioDevices().size())) {
        if (index >= 0)
            reportError(Error, QStringLiteral("audio device index out of range"));
        return;
    }
    audioDevice_ = index;
    // The audio input index belongs to the old device, so it goes back to the first input.
    audioInput_ = 0;
    emit OnChangeAudioDevice();
}

void TCaptureEngine::setVideoSize(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (device && inRange(index, device->sizes)) {
        videoSize_ = index;
        // Only the size is part of the preview's caps; subtype, standard and input are just
        // stored.
        restartPreviewIfRunning();
    }
}

void TCaptureEngine::setVideoSubtype(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (device && inRange(index, device->subtypes))
        videoSubtype_ = index;
}

void TCaptureEngine::setAnalogVideoStandard(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (device && inRange(index, device->analogStandards))
        analogStandard_ = index;
}

void TCaptureEngine::setVideoInput(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (device && inRange(index, device->videoInputs))
        videoInput_ = index;
}

void TCaptureEngine::setAudioInput(int index) {
    const auto &devices = catalog_.audioDevices();
    if (audioDevice_ < static_cast<int>(devices.size()) && inRange(index, devices[audioDevice_].audioInputs))
        audioInput_ = index;
}

void TCaptureEngine::setVideoCompressor(int index) {
    if (inRange(index, catalog_.videoCompressors()))
        videoCompressor_ = index;
}

void TCaptureEngine::setAudioCompressor(int index) {
    if (inRange(index, catalog_.audioCompressors()))
        audioCompressor_ = index;
}

void TCaptureEngine::setAudioFormat(TAudioFormat format) {
    // Values outside the enumeration's range are ignored.
    if (format >= af_default && format < audioFormatCount)
        audioFormat_ = format;
}

void TCaptureEngine::setVideoSizeInPixels(QSize size, bool stretch) {
    requestedSize_ = size;
    stretchRequested_ = stretch;
    // A non-empty size given here takes precedence over the listed size when the preview is built.
    restartPreviewIfRunning();
}

void TCaptureEngine::setFrameRate(double rate) {
    // Negative rates are ignored. Zero is kept and leaves the frame rate out of the preview's
    // caps.
    if (rate < 0)
        return;
    frameRate_ = rate;
    restartPreviewIfRunning();
}

QString TCaptureEngine::StoragePath() {
    // The directory is created on every call. On failure the error is reported, but the path is
    // still returned.
    if (!storagePath_.isEmpty() && !QDir().mkpath(storagePath_))
        reportError(Error, QStringLiteral("cannot create directory ") + storagePath_);
    return storagePath_;
}

void TCaptureEngine::restartPreviewIfRunning() {
    if (previewing_) {
        // Stop then start, so a running preview picks up the changed settings; a stopped one stays
        // stopped.
        StopPreview();
        StartPreview();
    }
}

bool TCaptureEngine::StartPreview() {
    const CaptureDevice *device = currentVideoDevice();
    if (!device) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }
    // Already running: the existing pipeline is kept as it is, even if settings have changed
    // since.
    if (previewing_)
        return true;
    gst_init_check(nullptr, nullptr, nullptr);

    QString caps = QStringLiteral("video/x-raw,format=BGRx");
    // value() yields an empty string for an index past the end of the list.
    const QString size = device->sizes.value(videoSize_);
    // Size choice: a requested size wins. Otherwise a listed size such as "640x480" becomes
    // width=640,height=480, but only past index 0; index 0 leaves the size to negotiation.
    if (!requestedSize_.isEmpty())
        caps +=
            QStringLiteral(",width=%1,height=%2").arg(requestedSize_.width()).arg(requestedSize_.height());
    else if (videoSize_ > 0 && size.contains(QLatin1Char('x')))
        caps += QStringLiteral(",width=%1,height=%2")
                    .arg(size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1));
    if (frameRate_ > 0) {
        int numerator = 0, denominator = 1;
        // The double becomes a fraction for the caps, e.g. 25.0 gives 25/1.
        gst_util_double_to_fraction(frameRate_, &numerator, &denominator);
        caps += QStringLiteral(",framerate=%1/%2").arg(numerator).arg(denominator);
    }
    // The appsink holds at most two buffers, dropping the oldest when full. With sync=false it
    // hands frames over as soon as they arrive, not on the clock.
    const QByteArray description = (device->sourceDescription +
                                    QStringLiteral(" ! videoconvert ! videoscale ! videorate ! %1 "
                                                   "! appsink name=frames max-buffers=2 drop=true sync=false")
                                        .arg(caps))
                                       .toUtf8();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    // The parser can return a pipeline together with an error, so the pipeline is released as
    // well.
    if (error) {
        reportError(Error, QString::fromUtf8(error->message));
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    auto preview = std::make_unique<Preview>();
    preview->pipeline = pipeline;
    preview->owner = this;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    GstAppSinkCallbacks callbacks{};
    // Streaming thread: copy the frame and post it; while one is still waiting, drop the next.
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        auto *self = static_cast<Preview *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appSink);
        if (!sample)
            return GST_FLOW_EOS;
        const qint64 arrived = monotonicNow();
        // exchange returns the previous flag. If a frame is still waiting for the engine, this
        // sample is only released.
        if (!self->framePending.exchange(true)) {
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // The image wraps the mapped bytes with the first plane's stride; copy() gives it
                // memory of its own before the buffer is unmapped.
                const QImage frame =
                    QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                           GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                        .copy();
                gst_buffer_unmap(buffer, &map);
                // Copied into the lambda, so the engine is checked again on its own thread when
                // the call runs.
                QPointer<TCaptureEngine> owner = self->owner;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, frame, arrived] {
                        if (owner)
                            owner->deliverFrame(frame, arrived);
                    },
                    Qt::QueuedConnection);
            } else {
                // Nothing was posted, so the flag is cleared again; otherwise every later frame
                // would be dropped.
                self->framePending = false;
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The Preview is the callbacks' user data, not owned by the sink (no destroy function). It
    // must outlive streaming, which its destructor ensures.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, preview.get(), nullptr);
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        reportError(Error, QStringLiteral("cannot start the preview of ") + device->name);
        // The unique_ptr still owns the Preview here, so returning destroys it and tears the
        // pipeline down.
        return false;
    }
    preview_ = std::move(preview);
    previewing_ = true;
    // A new pipeline starts a new rate measurement.
    recentFrames_.clear();
    measuredRate_ = 0;
    emit OnPreviewStarted();
    return true;
}

void TCaptureEngine::StopPreview() {
    // Destroying the Preview stops and releases the pipeline.
    preview_.reset();
    previewing_ = false;
}

void TCaptureEngine::deliverFrame(const QImage &frame, qint64 monotonicNanoseconds) {
    // Frames queued before StopPreview arrive with no preview and are dropped.
    if (!preview_)
        return;
    // Lets the streaming thread post its next frame.
    preview_->framePending = false;
    // The measured rate: frames over the last second or so.
    recentFrames_.push_back(monotonicNanoseconds);
    // Oldest times are dropped while the window spans more than a second, keeping at least two.
    // E.g. frames at 0, 0.4, 0.8 and 1.2 s: 1.2 s > 1 s drops the first, leaving a span of 0.8 s.
    while (recentFrames_.size() > 2 && recentFrames_.back() - recentFrames_.front() > 1'000'000'000)
        recentFrames_.erase(recentFrames_.begin());
    // Intervals over span: in that example 2 × 1e9 / 0.8e9 = 2.5 frames per second.
    if (recentFrames_.size() >= 2)
        measuredRate_ =
            (recentFrames_.size() - 1) * 1e9 / double(recentFrames_.back() - recentFrames_.front());
    emit frameReady(frame);
}
