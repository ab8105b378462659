#include "TCaptureEngine.h"

#include "Recording.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <ctime>
#include <functional>

namespace {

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
    GstElement *pipeline = nullptr;
    std::atomic<bool> framePending{false};
    QPointer<TCaptureEngine> owner;

    ~Preview() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

// Watches the system's capture devices come and go; the monitor's messages are posted to the engine.
struct TCaptureEngine::DeviceWatch {
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    QPointer<TCaptureEngine> owner;

    explicit DeviceWatch(TCaptureEngine *engine) : owner(engine) {
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        GstBus *bus = gst_device_monitor_get_bus(monitor);
        gst_bus_set_sync_handler(
            bus,
            [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
                const bool added = GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED;
                if (!added && GST_MESSAGE_TYPE(message) != GST_MESSAGE_DEVICE_REMOVED)
                    return GST_BUS_DROP;
                GstDevice *device = nullptr;
                if (added)
                    gst_message_parse_device_added(message, &device);
                else
                    gst_message_parse_device_removed(message, &device);
                gchar *name = gst_device_get_display_name(device);
                const QString deviceName = QString::fromUtf8(name);
                const bool video = gst_device_has_classes(device, "Video/Source");
                g_free(name);
                gst_object_unref(device);
                QPointer<TCaptureEngine> owner = static_cast<DeviceWatch *>(data)->owner;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, added, video, deviceName] {
                        if (owner)
                            owner->deviceChanged(added, video, deviceName);
                    },
                    Qt::QueuedConnection);
                return GST_BUS_DROP;
            },
            this, nullptr);
        gst_object_unref(bus);
        gst_device_monitor_start(monitor);
    }
    ~DeviceWatch() {
        gst_device_monitor_stop(monitor);
        GstBus *bus = gst_device_monitor_get_bus(monitor);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(monitor);
    }
};

void TCaptureEngine::deviceChanged(bool arrival, bool video, const QString &name) {
    catalog_ = DeviceCatalog::scan();
    const QStringList names = linesOf(video ? VideoDevices() : AudioDevices());
    emit OnDeviceArrivalOrRemoval(arrival, video, name, static_cast<int>(names.indexOf(name)));
}

TCaptureEngine::TCaptureEngine(QObject *parent)
    : QObject(parent), catalog_(DeviceCatalog::scan()), storagePath_(QDir::currentPath()) {
    deviceWatch_ = std::make_unique<DeviceWatch>(this);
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
    // A recording still running is finished into a whole file, however the program ends.
    if (recording_) {
        const QSignalBlocker quiet(this);
        finishCapture(true);
    }
    StopPreview();
}

const char *TCaptureEngine::severityName(int severity) {
    switch (severity) {
    case Informational:
        return "Informational";
    case Warning:
        return "Warning";
    default:
        return "Error";
    }
}

void TCaptureEngine::reportError(Severity severity, const QString &message) {
    emit OnErrorLog(0, QString::fromLatin1(severityName(severity)), message);
}

const CaptureDevice *TCaptureEngine::currentVideoDevice() const {
    const auto &devices = catalog_.videoDevices();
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

QString TCaptureEngine::videoDeviceList(QStringList CaptureDevice::*list) const {
    const CaptureDevice *device = currentVideoDevice();
    return device ? listText(device->*list) : QString();
}

QString TCaptureEngine::VideoSizes() const {
    return videoDeviceList(&CaptureDevice::sizes);
}

QString TCaptureEngine::VideoSubtypes() const {
    return videoDeviceList(&CaptureDevice::subtypes);
}

QString TCaptureEngine::AnalogVideoStandards() const {
    return videoDeviceList(&CaptureDevice::analogStandards);
}

QString TCaptureEngine::VideoInputs() const {
    return videoDeviceList(&CaptureDevice::videoInputs);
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
    videoSize_ = videoSubtype_ = analogStandard_ = videoInput_ = 0;
    frameRate_ = device->defaultFrameRate;
    emit OnChangeVideoDevice();
}

void TCaptureEngine::setVideoDevice(int index) {
    if (index < 0 || index >= static_cast<int>(catalog_.videoDevices().size())) {
        if (index >= 0)
            reportError(Error, QStringLiteral("video device index out of range"));
        return;
    }
    const bool wasPreviewing = previewing_;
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
    audioInput_ = 0;
    emit OnChangeAudioDevice();
}

bool TCaptureEngine::selectInVideoDevice(QStringList CaptureDevice::*list, int index, int &selected) {
    // Indexes outside the open device's list are ignored.
    const CaptureDevice *device = currentVideoDevice();
    if (!device || !inRange(index, device->*list))
        return false;
    selected = index;
    return true;
}

void TCaptureEngine::setVideoSize(int index) {
    if (selectInVideoDevice(&CaptureDevice::sizes, index, videoSize_))
        restartPreviewIfRunning();
}

void TCaptureEngine::setVideoSubtype(int index) {
    selectInVideoDevice(&CaptureDevice::subtypes, index, videoSubtype_);
}

void TCaptureEngine::setAnalogVideoStandard(int index) {
    selectInVideoDevice(&CaptureDevice::analogStandards, index, analogStandard_);
}

void TCaptureEngine::setVideoInput(int index) {
    selectInVideoDevice(&CaptureDevice::videoInputs, index, videoInput_);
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
    if (format >= af_default && format < audioFormatCount)
        audioFormat_ = format;
}

void TCaptureEngine::setVideoSizeInPixels(QSize size, bool stretch) {
    requestedSize_ = size;
    stretchRequested_ = stretch;
    restartPreviewIfRunning();
}

void TCaptureEngine::setFrameRate(double rate) {
    if (rate < 0)
        return;
    frameRate_ = rate;
    restartPreviewIfRunning();
}

QString TCaptureEngine::StoragePath() {
    if (!storagePath_.isEmpty() && !QDir().mkpath(storagePath_))
        reportError(Error, QStringLiteral("cannot create directory ") + storagePath_);
    return storagePath_;
}

void TCaptureEngine::restartPreviewIfRunning() {
    if (previewing_) {
        StopPreview();
        StartPreview();
    }
}

QString TCaptureEngine::sourceAndCaps(const CaptureDevice &device) const {
    QString caps = QStringLiteral("video/x-raw");
    const QString size = device.sizes.value(videoSize_);
    if (!requestedSize_.isEmpty())
        caps +=
            QStringLiteral(",width=%1,height=%2").arg(requestedSize_.width()).arg(requestedSize_.height());
    else if (videoSize_ > 0 && size.contains(QLatin1Char('x')))
        caps += QStringLiteral(",width=%1,height=%2")
                    .arg(size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1));
    if (frameRate_ > 0) {
        int numerator = 0, denominator = 1;
        gst_util_double_to_fraction(frameRate_, &numerator, &denominator);
        caps += QStringLiteral(",framerate=%1/%2").arg(numerator).arg(denominator);
    }
    // Without stretching, a picture of other proportions keeps its own, with borders.
    return device.sourceDescription +
           QStringLiteral(" ! videoconvert ! videoscale add-borders=%1 ! videorate name=rate ! ")
               .arg(stretchRequested_ ? QStringLiteral("false") : QStringLiteral("true")) +
           caps;
}

namespace {

constexpr const char *previewBranch = "videoconvert ! video/x-raw,format=BGRx "
                                      "! appsink name=frames max-buffers=2 drop=true sync=false";

// Streaming thread: copy each frame and post it to the engine; while one is still waiting, the
// next is dropped.
template <class Session> void attachFrameSink(GstElement *pipeline, Session *session) {
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        auto *self = static_cast<Session *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appSink);
        if (!sample)
            return GST_FLOW_EOS;
        const qint64 arrived = monotonicNow();
        if (!self->framePending.exchange(true)) {
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const QImage frame =
                    QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                           GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                        .copy();
                gst_buffer_unmap(buffer, &map);
                QPointer<TCaptureEngine> owner = self->owner;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, frame, arrived] {
                        if (owner)
                            owner->deliverFrame(frame, arrived);
                    },
                    Qt::QueuedConnection);
            } else {
                self->framePending = false;
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, session, nullptr);
    gst_object_unref(sink);
}

} // namespace

void TCaptureEngine::watchErrors(GstElement *pipeline) {
    // Errors from any element reach the engine's thread.
    gst_bus_set_sync_handler(
        GST_ELEMENT_BUS(pipeline),
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            // Only errors are kept on the bus, for the end of the recording to look at; nothing
            // else piles up there during a long recording.
            if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
                return GST_BUS_DROP;
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const bool noSpace = error && error->domain == GST_RESOURCE_ERROR &&
                                 error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT;
            const bool fromSource = GST_IS_BASE_SRC(GST_MESSAGE_SRC(message));
            const QString text = QString::fromUtf8(error ? error->message : "streaming error");
            const int code = error ? error->code : 0;
            g_clear_error(&error);
            QPointer<TCaptureEngine> owner = *static_cast<QPointer<TCaptureEngine> *>(data);
            QMetaObject::invokeMethod(
                owner,
                [owner, code, text, fromSource, noSpace] {
                    if (owner)
                        owner->handleStreamingError(code, text, fromSource, noSpace);
                },
                Qt::QueuedConnection);
            return GST_BUS_PASS;
        },
        new QPointer<TCaptureEngine>(this),
        [](gpointer data) { delete static_cast<QPointer<TCaptureEngine> *>(data); });
}

bool TCaptureEngine::StartPreview() {
    const CaptureDevice *device = currentVideoDevice();
    if (!device) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }
    if (previewing_)
        return true;
    gst_init_check(nullptr, nullptr, nullptr);
    const QByteArray description =
        (sourceAndCaps(*device) + QStringLiteral(" ! ") + QLatin1String(previewBranch)).toUtf8();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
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
    attachFrameSink(pipeline, preview.get());
    watchErrors(pipeline);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        reportError(Error, QStringLiteral("cannot start the preview of ") + device->name);
        return false;
    }
    preview_ = std::move(preview);
    previewing_ = true;
    recentFrames_.clear();
    measuredRate_ = 0;
    emit OnPreviewStarted();
    return true;
}

void TCaptureEngine::StopPreview() {
    preview_.reset();
    previewing_ = false;
}

void TCaptureEngine::deliverFrame(const QImage &frame, qint64 monotonicNanoseconds) {
    if (!preview_)
        return;
    preview_->framePending = false;
    // The measured rate: frames over the last second or so.
    recentFrames_.push_back(monotonicNanoseconds);
    while (recentFrames_.size() > 2 && recentFrames_.back() - recentFrames_.front() > 1'000'000'000)
        recentFrames_.erase(recentFrames_.begin());
    if (recentFrames_.size() >= 2)
        measuredRate_ =
            (recentFrames_.size() - 1) * 1e9 / double(recentFrames_.back() - recentFrames_.front());
    emit frameReady(frame);
}

// ---- Recording --------------------------------------------------------------------------------------

struct TCaptureEngine::Recording {
    quint64 number = 0;  // tells this recording's notifications from an earlier one's
    QString finalFile;   // the file the user gets
    QString writtenFile; // the file the pipeline writes: the final one, the preallocated one or a raw one
    bool throughPrealloc = false;
    bool recompressAfter = false;
    std::atomic<qint64> frames{0};
    std::atomic<qint64> firstTimestamp{-1};
    GstElement *rate = nullptr;
    std::atomic<bool> fileFinished{false}; // the file writer has received the end of the streams
};

QSize TCaptureEngine::currentVideoSize() const {
    if (!requestedSize_.isEmpty())
        return requestedSize_;
    const CaptureDevice *device = currentVideoDevice();
    const QString size = device ? device->sizes.value(videoSize_) : QString();
    if (videoSize_ > 0 && size.contains(QLatin1Char('x')))
        return {size.section(QLatin1Char('x'), 0, 0).toInt(), size.section(QLatin1Char('x'), 1, 1).toInt()};
    return {320, 240}; // the test sources' own size
}

QString TCaptureEngine::recordingPipelineDescription(bool compressVideo, bool compressAudio) const {
    const CaptureDevice &video = *currentVideoDevice();
    QString description = sourceAndCaps(video) + QStringLiteral(" ! tee name=split ");
    description += QStringLiteral("split. ! queue leaky=downstream max-size-buffers=2 ! ") +
                   QLatin1String(previewBranch);
    description += QStringLiteral(
        " split. ! queue max-size-time=3000000000 max-size-buffers=0 max-size-bytes=0 ! videoconvert ! ");
    const QString videoEncoder = catalog_.videoCompressorElement(videoCompressor_);
    if (compressVideo && !videoEncoder.isEmpty())
        description += videoEncoder +
                       (videoEncoder == QLatin1String("jpegenc") ? QStringLiteral(" quality=85") : QString());
    else
        description += QStringLiteral("video/x-raw,format=I420");
    description += QStringLiteral(" ! valve name=videovalve ! identity name=progress ! mux. ");

    const auto &audioDevices = catalog_.audioDevices();
    if (AudioCapture && audioDevice_ < static_cast<int>(audioDevices.size())) {
        description += audioDevices[audioDevice_].sourceDescription +
                       QStringLiteral(" ! audioconvert ! audioresample ! ");
        const AudioFormatSpec spec = audioFormatSpec(audioFormat_);
        const QString audioEncoder = catalog_.audioCompressorElement(audioCompressor_);
        if (spec.rate > 0)
            description += QStringLiteral("audio/x-raw,format=%1,rate=%2,channels=%3 ! ")
                               .arg(spec.bits == 8 ? QStringLiteral("U8") : QStringLiteral("S16LE"))
                               .arg(spec.rate)
                               .arg(spec.channels);
        else
            description += QStringLiteral("audio/x-raw,format=S16LE ! ");
        if (compressAudio && !audioEncoder.isEmpty())
            description += audioEncoder + QStringLiteral(" ! ");
        description += QStringLiteral("valve name=audiovalve ! queue ! mux. ");
    }
    description +=
        QStringLiteral("avimux name=mux bigfile=%1 ! filesink name=file").arg(AVIFormatOpenDML ? 1 : 0);
    return description;
}

bool TCaptureEngine::createPreallocFile(const QString &path) {
    const qint64 wanted = qint64(PreallocCapFileSizeInMB) * 1024 * 1024;
    QFile file(path);
    if (file.exists() && !PreallocCapFileRecreate && file.size() >= wanted)
        return true;
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.resize(wanted);
}

bool TCaptureEngine::StartCapture() {
    if (recording_) {
        reportError(Error, QStringLiteral("already capturing"));
        return false;
    }
    if (!currentVideoDevice()) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }
    bool okToStart = true;
    emit OnCaptureReadyToStart(okToStart);
    if (!okToStart)
        return false;

    const QString folder = StoragePath();
    auto recording = std::make_unique<Recording>();
    recording->number = ++recordingsStarted_;
    const QString name = AutoFileName == fn_Sequential
                             ? sequentialCaptureName(folder, AutoFilePrefix, CaptureFileExt)
                             : dateTimeCaptureName(QDateTime::currentDateTime(), CaptureFileExt);
    recording->finalFile = QDir(folder).filePath(name);
    recording->writtenFile = recording->finalFile;
    recording->recompressAfter = CompressionMode == cm_CompressAfterCapture;
    if (recording->recompressAfter)
        recording->writtenFile = recording->finalFile + QStringLiteral(".uncompressed");
    if (PreallocCapFileEnabled) {
        emit OnCreatePreallocFileStarted();
        const QString prealloc = QDir(folder).filePath(QStringLiteral("prealloc.avi"));
        const bool created = createPreallocFile(prealloc);
        emit OnCreatePreallocFileCompleted(created);
        if (created) {
            recording->throughPrealloc = true;
            recording->writtenFile = prealloc;
        }
    }

    const bool onTheFly = CompressionMode == cm_CompressOnTheFly;
    const bool compressVideo = onTheFly && (CompressionType == ct_Video || CompressionType == ct_AudioVideo);
    const bool compressAudio = onTheFly && (CompressionType == ct_Audio || CompressionType == ct_AudioVideo);
    const QByteArray description = recordingPipelineDescription(compressVideo, compressAudio).toUtf8();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (error) {
        reportError(Error, QString::fromUtf8(error->message));
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", QFile::encodeName(recording->writtenFile).constData(), nullptr);
    GstPad *fileInput = gst_element_get_static_pad(file, "sink");
    gst_pad_add_probe(
        fileInput, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                static_cast<Recording *>(data)->fileFinished = true;
            return GST_PAD_PROBE_OK;
        },
        recording.get(), nullptr);
    gst_object_unref(fileInput);
    gst_object_unref(file);

    StopPreview();
    auto session = std::make_unique<Preview>();
    session->pipeline = pipeline;
    session->owner = this;
    attachFrameSink(pipeline, session.get());
    recording->rate = gst_bin_get_by_name(GST_BIN(pipeline), "rate");
    gst_object_unref(recording->rate); // the pipeline keeps it

    // Streaming thread: count each recorded frame and post the progress.
    Recording *raw = recording.get();
    GstElement *progress = gst_bin_get_by_name(GST_BIN(pipeline), "progress");
    GstPad *progressPad = gst_element_get_static_pad(progress, "src");
    QPointer<TCaptureEngine> owner = this;
    gst_pad_add_probe(
        progressPad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            auto *context = static_cast<std::pair<Recording *, QPointer<TCaptureEngine>> *>(data);
            Recording *recording = context->first;
            const GstClockTime timestamp = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
            qint64 first = recording->firstTimestamp.load();
            if (first < 0 && GST_CLOCK_TIME_IS_VALID(timestamp)) {
                recording->firstTimestamp = qint64(timestamp);
                first = qint64(timestamp);
            }
            FrameInfo frame;
            frame.frameNumber = ++recording->frames;
            guint64 dropped = 0;
            g_object_get(recording->rate, "drop", &dropped, nullptr);
            frame.droppedFrames = qint64(dropped);
            frame.elapsedHundredths =
                GST_CLOCK_TIME_IS_VALID(timestamp) ? (qint64(timestamp) - first) / 10'000'000 : 0;
            QPointer<TCaptureEngine> owner = context->second;
            QMetaObject::invokeMethod(
                owner,
                [owner, frame, number = recording->number] {
                    if (owner)
                        owner->reportProgress(number, frame);
                },
                Qt::QueuedConnection);
            return GST_PAD_PROBE_OK;
        },
        new std::pair<Recording *, QPointer<TCaptureEngine>>(raw, owner),
        [](gpointer data) { delete static_cast<std::pair<Recording *, QPointer<TCaptureEngine>> *>(data); });
    gst_object_unref(progressPad);
    gst_object_unref(progress);

    watchErrors(pipeline);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        reportError(Error, QStringLiteral("cannot start the capture"));
        session.reset();
        StartPreview();
        return false;
    }
    preview_ = std::move(session);
    previewing_ = true;
    recording_ = std::move(recording);
    paused_ = false;
    emit OnCaptureStarted();
    return true;
}

void TCaptureEngine::reportProgress(quint64 recordingNumber, const FrameInfo &info) {
    // Progress still on its way from a recording that has ended belongs to no one.
    if (recording_ && recording_->number == recordingNumber)
        emit OnFrameProgress(info);
}

void TCaptureEngine::handleStreamingError(int, const QString &message, bool fromSource, bool noSpace) {
    if (!recording_) {
        if (fromSource) {
            emit OnDeviceLost();
            StopPreview();
        } else {
            reportError(Error, message);
        }
        return;
    }
    if (noSpace) {
        emit OnDiskFull();
        finishCapture(false);
    } else if (fromSource) {
        // The device went away: what was recorded is finished into a whole file.
        emit OnDeviceLost();
        finishCapture(true);
    } else {
        reportError(Error, message);
        finishCapture(false);
    }
}

bool TCaptureEngine::setCapturePaused(bool pause) {
    if (!recording_) {
        reportError(Error, QStringLiteral("not capturing to AVI"));
        return false;
    }
    if (!AVICaptureCanPause) {
        reportError(Error, QStringLiteral("AVICaptureCanPause property disabled"));
        return false;
    }
    if (paused_ == pause) {
        reportError(Warning, pause ? QStringLiteral("AVI capture already paused")
                                   : QStringLiteral("AVI capture not paused"));
        return false;
    }
    // Closed valves keep the recorded streams from reaching the file.
    forEachValve([pause](GstElement *valve) { g_object_set(valve, "drop", pause ? TRUE : FALSE, nullptr); });
    paused_ = pause;
    return true;
}

bool TCaptureEngine::PauseCapture() {
    return setCapturePaused(true);
}

bool TCaptureEngine::ResumeCapture() {
    return setCapturePaused(false);
}

void TCaptureEngine::forEachValve(const std::function<void(GstElement *)> &action) {
    if (!preview_)
        return;
    for (const char *name : {"videovalve", "audiovalve"})
        if (GstElement *valve = gst_bin_get_by_name(GST_BIN(preview_->pipeline), name)) {
            action(valve);
            gst_object_unref(valve);
        }
}

bool TCaptureEngine::StopCapture() {
    if (!recording_) {
        reportError(Error, QStringLiteral("not capturing"));
        return false;
    }
    return finishCapture(true);
}

bool TCaptureEngine::finishCapture(bool success) {
    std::unique_ptr<Recording> recording = std::move(recording_);
    paused_ = false;
    if (preview_ && success) {
        // The recorded streams end where they enter the muxer, so the file is finished even when
        // a source has gone away; the muxer then writes the index and headers.
        forEachValve([](GstElement *valve) {
            g_object_set(valve, "drop", FALSE, nullptr);
            GstPad *input = gst_element_get_static_pad(valve, "sink");
            gst_pad_send_event(input, gst_event_new_eos());
            gst_object_unref(input);
        });
        GstBus *bus = gst_element_get_bus(preview_->pipeline);
        QString failure;
        for (int waited = 0; !recording->fileFinished && waited < 100 && failure.isEmpty(); ++waited) {
            if (GstMessage *error = gst_bus_timed_pop_filtered(bus, GST_SECOND / 10, GST_MESSAGE_ERROR)) {
                GError *details = nullptr;
                gst_message_parse_error(error, &details, nullptr);
                // A source that failed is expected here; only the writing side matters.
                if (!GST_IS_BASE_SRC(GST_MESSAGE_SRC(error)))
                    failure = QString::fromUtf8(details ? details->message : "streaming error");
                g_clear_error(&details);
                gst_message_unref(error);
            }
        }
        gst_object_unref(bus);
        if (!failure.isEmpty())
            reportError(Error, failure);
        else if (!recording->fileFinished)
            reportError(Error, QStringLiteral("the recording did not finish in time"));
        success = recording->fileFinished && failure.isEmpty() && recording->frames > 0;
    }
    preview_.reset();
    previewing_ = false;

    if (success && recording->throughPrealloc) {
        emit OnCopyPreallocDataStarted();
        const QString target = recording->recompressAfter
                                   ? recording->finalFile + QStringLiteral(".uncompressed")
                                   : recording->finalFile;
        const bool copied = QFile::copy(recording->writtenFile, target);
        emit OnCopyPreallocDataCompleted(copied);
        success = copied;
        recording->writtenFile = target;
    }
    if (success && recording->recompressAfter) {
        emit OnRecompressStarted();
        const bool recompressed = recompress(recording->writtenFile, recording->finalFile);
        emit OnRecompressCompleted(recompressed);
        if (recompressed)
            QFile::remove(recording->writtenFile);
        success = recompressed;
    }
    if (success) {
        lastCaptureFile_ = recording->finalFile;
    } else if (!recording->throughPrealloc && QFile::exists(recording->writtenFile)) {
        // Whatever was written stays, under a name that does not claim a whole recording.
        QFile::rename(recording->writtenFile, recording->writtenFile + QStringLiteral(".incomplete"));
    }
    emit OnCaptureCompleted(recording->finalFile, success);
    if (AutoStartPreview || AutoRefreshPreview)
        StartPreview();
    return success;
}

bool TCaptureEngine::recompress(const QString &rawFile, const QString &finalFile) {
    const QString videoEncoder = catalog_.videoCompressorElement(videoCompressor_);
    const bool video = CompressionType != ct_Audio && !videoEncoder.isEmpty();
    QString description = QStringLiteral("filesrc name=source ! avidemux name=demux "
                                         "demux.video_0 ! queue ! videoconvert ! %1 ! mux. ")
                              .arg(video ? videoEncoder : QStringLiteral("video/x-raw,format=I420"));
    if (AudioCapture) {
        const QString audioEncoder = catalog_.audioCompressorElement(audioCompressor_);
        const bool audio = CompressionType != ct_Video && !audioEncoder.isEmpty();
        description += QStringLiteral("demux.audio_0 ! queue ! audioconvert ! %1 ! mux. ")
                           .arg(audio ? audioEncoder : QStringLiteral("audio/x-raw,format=S16LE"));
    }
    description +=
        QStringLiteral("avimux name=mux bigfile=%1 ! filesink name=file").arg(AVIFormatOpenDML ? 1 : 0);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        reportError(Error, QString::fromUtf8(error->message));
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", QFile::encodeName(rawFile).constData(), nullptr);
    gst_object_unref(source);
    GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", QFile::encodeName(finalFile).constData(), nullptr);
    gst_object_unref(file);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!done)
        QFile::remove(finalFile);
    return done;
}
