#include "TCaptureEngine.h"

#include "AudioBranch.h"
#include "CallbackGate.h"
#include "CaptureSource.h"
#include "DeviceWatch.h"
#include "FrameFileWriter.h"
#include "FrameOverlay.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "PlayerSession.h"
#include "PreviewSession.h"
#include "ProgramFolder.h"
#include "RecordingSession.h"
#include "SoundServerPorts.h"

#include <QDir>

#include <utility>

namespace {

bool inRange(int index, const QStringList &list) {
    return index >= 0 && index < list.size();
}

// Recordings and frames go where the program was started from, unless it is installed: then they
// are the user's files, kept in the user's data folder.
QString defaultStoragePath() {
    const ProgramFolders folders = programFolders();
    return folders.portable ? QDir::currentPath() : folders.data;
}

} // namespace

TCaptureEngine::TCaptureEngine(QObject *parent)
    : QObject(parent), storagePath_(defaultStoragePath()), preview_(std::make_unique<PreviewSession>()),
      deviceWatch_(std::make_unique<DeviceWatch>()), gate_(std::make_unique<CallbackGate>(this)) {
    connect(deviceWatch_.get(), &DeviceWatch::deviceChanged, this, &TCaptureEngine::deviceChanged);
    connect(preview_.get(), &PreviewSession::frameArrived, this, &TCaptureEngine::deliverFrame);
    connect(preview_.get(), &PreviewSession::streamingError, this, &TCaptureEngine::handleStreamingError);
    setUpPlayer();
    // The first devices open once they are listed, after whoever made the engine has connected to
    // its notifications.
    scanDevices();
}

TCaptureEngine::~TCaptureEngine() {
    // A recording still running is finished into a whole file, however the program ends: this
    // waits for it.
    const QSignalBlocker quiet(this);
    if (recording_)
        finishCapture(false);
    finishing_.reset();
    StopPreview();
    closeClip();
    gate_->close();
    if (scanGate_)
        scanGate_->close();
    // A scan still asking a sound server that does not answer holds this up until it gives up.
    workers_.clear();
    workers_.waitForDone();
    if (recovery_.joinable())
        recovery_.join();
}

void TCaptureEngine::openFirstDevices() {
    recoverUnfinished();
    openVideoDevice();
    if (!catalog_.audioDevices().empty())
        emit OnChangeAudioDevice();
    if (AutoStartPreview && currentVideoDevice())
        StartPreview();
}

namespace {
// Where a device of the old list sits in the new one; -1 when it is gone.
int indexAfterRescan(const std::vector<CaptureDevice> &before, int index,
                     const std::vector<CaptureDevice> &after) {
    if (index < 0 || index >= static_cast<int>(before.size()))
        return -1;
    const CaptureDevice &device = before[size_t(index)];
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].name == device.name && after[i].sourceDescription == device.sourceDescription)
            return static_cast<int>(i);
    return -1;
}
} // namespace

void TCaptureEngine::scanDevices() {
    // The monitor is started by the first scan: its providers may wait long for a sound server,
    // as may the questions about each sound server source.
    scanGate_ = std::make_unique<CallbackGate>(this);
    workers_.start([this, link = scanGate_->link(), monitor = deviceWatch_->monitor()] {
        if (!link.isOpen())
            return; // superseded before it began
        monitor->start();
        auto catalog = std::make_shared<DeviceCatalog>(DeviceCatalog::scan(monitor->get()));
        link.post([this, catalog] { devicesScanned(std::move(*catalog)); });
    });
}

void TCaptureEngine::devicesScanned(DeviceCatalog catalog) {
    const bool first = !std::exchange(devicesListed_, true);
    // The selections follow their devices, not their places in the lists.
    if (!first) {
        videoDevice_ = indexAfterRescan(catalog_.videoDevices(), videoDevice_, catalog.videoDevices());
        audioDevice_ = indexAfterRescan(catalog_.audioDevices(), audioDevice_, catalog.audioDevices());
    }
    catalog_ = std::move(catalog);
    emit devicesListed();
    for (const DeviceChange &change : std::exchange(unannouncedChanges_, {})) {
        const QStringList names = linesOf(change.video ? VideoDevices() : AudioDevices());
        emit OnDeviceArrivalOrRemoval(change.arrival, change.video, change.name,
                                      static_cast<int>(names.indexOf(change.name)));
    }
    if (first)
        openFirstDevices();
}

void TCaptureEngine::deviceChanged(bool arrival, bool video, const QString &name) {
    // Announced once the lists show it.
    unannouncedChanges_.push_back({arrival, video, name});
    scanDevices();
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

const CaptureDevice *TCaptureEngine::currentAudioDevice() const {
    const auto &devices = catalog_.audioDevices();
    return audioDevice_ >= 0 && audioDevice_ < static_cast<int>(devices.size()) ? &devices[audioDevice_]
                                                                                : nullptr;
}

QString TCaptureEngine::AudioInputs() const {
    const CaptureDevice *device = currentAudioDevice();
    return device ? listText(device->audioInputs) : QString();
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
    receivedSize_ = QSize();
    frameRate_ = device->defaultFrameRate;
    openDeviceControls();
    emit OnChangeVideoDevice();
}

void TCaptureEngine::setVideoDevice(int index) {
    if (index < 0 || index >= static_cast<int>(catalog_.videoDevices().size())) {
        if (index >= 0)
            reportError(Error, QStringLiteral("video device index out of range"));
        return;
    }
    if (refusedWhileCapturing())
        return;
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
    audioInput_ = catalog_.audioDevices()[size_t(index)].activeAudioInput;
    emit OnChangeAudioDevice();
    // The sound played comes from the device chosen; a recording keeps the one it started with.
    if (AudioRendering && AutoRefreshPreview && !recording_)
        restartPreviewIfRunning();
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
    const CaptureDevice *device = currentVideoDevice();
    if (!device || !inRange(index, device->sizes) || refusedWhileCapturing())
        return;
    videoSize_ = index;
    restartPreviewIfRunning();
}

void TCaptureEngine::setVideoSubtype(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (!device || !inRange(index, device->subtypes) || refusedWhileCapturing())
        return;
    videoSubtype_ = index;
    restartPreviewIfRunning();
}

void TCaptureEngine::setAnalogVideoStandard(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (!device || !inRange(index, device->analogStandards) || refusedWhileCapturing())
        return;
    analogStandard_ = index;
    restartPreviewIfRunning();
}

void TCaptureEngine::setVideoInput(int index) {
    const CaptureDevice *device = currentVideoDevice();
    if (!device || !inRange(index, device->videoInputs) || refusedWhileCapturing())
        return;
    videoInput_ = index;
    restartPreviewIfRunning();
}

void TCaptureEngine::setAudioInput(int index) {
    const CaptureDevice *device = currentAudioDevice();
    if (index < 0)
        return;
    if (!device || index >= device->audioInputs.size()) {
        reportError(Error, QStringLiteral("Audio input index out of range"));
        return;
    }
    audioInput_ = index;
    // Like a mixer's input switch: it changes what is heard and recorded without stopping anything.
    if (index < device->audioInputPorts.size())
        selectSoundServerPort(device->soundServerName, device->audioInputPorts[index]);
    else
        applyAudioInput(runningPipeline(), *device, index);
}

void TCaptureEngine::selectSoundServerPort(const QByteArray &source, const QByteArray &port) {
    // The server answers on its own time; the window does not wait for it.
    workers_.start([this, link = gate_->link(), source, port] {
        if (!setSoundServerPort(source, port))
            link.post([this] { reportError(Error, QStringLiteral("cannot select the audio input")); });
    });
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
    if (refusedWhileCapturing())
        return;
    requestedSize_ = size;
    stretchRequested_ = stretch;
    restartPreviewIfRunning();
}

void TCaptureEngine::setFrameRate(double rate) {
    if (rate < 0 || refusedWhileCapturing())
        return;
    frameRate_ = rate;
    restartPreviewIfRunning();
}

QString TCaptureEngine::StoragePath() {
    if (!storagePath_.isEmpty() && !QDir().mkpath(storagePath_))
        reportError(Error, QStringLiteral("cannot create directory ") + storagePath_);
    return storagePath_;
}

bool TCaptureEngine::refusedWhileCapturing() {
    // The recording's pipeline is the preview: rebuilding it would cut the file off.
    if (!recording_)
        return false;
    reportError(Error, QStringLiteral("already capturing"));
    return true;
}

void TCaptureEngine::restartPreviewIfRunning() {
    receivedSize_ = QSize();
    if (previewing_) {
        StopPreview();
        StartPreview();
    }
}

// ---- Audio side -----------------------------------------------------------------------------------

void TCaptureEngine::setAudioRendering(bool on) {
    if (on == AudioRendering || refusedWhileCapturing())
        return;
    AudioRendering = on;
    if (AutoRefreshPreview)
        restartPreviewIfRunning();
}

void TCaptureEngine::setAudioInputLevel(int level) {
    if (level < -10000 || level > 0) {
        reportError(Error, QStringLiteral("Audio level value out of range"));
        return;
    }
    AudioInputLevel = level;
    applyInputLevel(runningPipeline(), level);
}

GstElement *TCaptureEngine::previewPipeline() const {
    return runningPipeline();
}

GstElement *TCaptureEngine::runningPipeline() const {
    return recording_ ? recording_->pipeline() : preview_->pipeline();
}

VideoRequest TCaptureEngine::videoRequest() const {
    return {videoSize_, requestedSize_, frameRate_, stretchRequested_, videoSubtype_, extraSourceFilters()};
}

// ---- Preview ----------------------------------------------------------------------------------------

bool TCaptureEngine::StartPreview() {
    const CaptureDevice *device = currentVideoDevice();
    if (!device) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }
    if (previewing_)
        return true;
    // The preview and a clip share the video area: the preview started by hand takes it back.
    if (player_) {
        closeClip();
        previewBeforePlayer_ = false;
    }
    // The device is still the finishing recording's.
    if (finishing_) {
        previewAfterFinishing_ = true;
        return true;
    }
    // A card's input and standard stay on the device for the pipeline that opens it next.
    if (!applyAnalogSettings(*device, videoInput_, analogStandard_))
        reportError(Warning, device->name + QStringLiteral(" refused the video input or analog standard"));
    QString description = sourceAndCaps(*device, videoRequest()) + QStringLiteral(" ! ");
    if (grabberPlace(false) != GrabberPlace::None)
        description += FrameOverlay::stageDescription() + QStringLiteral(" ! ");
    description += PreviewSession::frameBranch();
    if (const CaptureDevice *audio = currentAudioDevice(); audio && AudioRendering)
        description += QLatin1Char(' ') + audioCaptureChain(*audio, audioInput_, AudioInputLevel) +
                       QStringLiteral(" ! ") + audioRenderingChain(AudioOutputVolume);
    ParsedPipeline parsed = parsePipeline(description);
    if (!parsed.pipeline) {
        reportError(Error, parsed.error);
        return false;
    }
    PipelineOwner &pipeline = preview_->own(std::move(parsed.pipeline));
    attachFrameGrabber(pipeline);
    previewing_ = true;
    previewStartPending_ = true;
    preview_->resetRate();
    // The pipeline stopped before may still hold the device.
    preview_->whenDevicesFree(pipeline, [this, name = device->name] {
        preview_->play([this, name] {
            reportError(Error, QStringLiteral("cannot start the preview of ") + name);
            StopPreview();
        });
    });
    return previewing_;
}

void TCaptureEngine::StopPreview() {
    // A recording's pipeline is the preview: it is finished into a whole file first.
    if (recording_)
        finishCapture(/*restartPreview=*/false);
    previewAfterFinishing_ = false;
    // Stopped off this thread; a preview started next plays once it has let go of the device.
    preview_->stop();
    previewing_ = false;
    previewStartPending_ = false;
    // Stopped by the user, the preview does not come back when a clip closes.
    previewBeforePlayer_ = false;
}

void TCaptureEngine::deliverFrame(const QImage &frame, qint64 monotonicNanoseconds) {
    if (preview_->takeFrame(monotonicNanoseconds)) {
        receivedSize_ = frame.size();
        noteVideoSize(frame.size());
        emit frameReady(frame);
        // The sizes and the rate are known once a frame is here.
        if (std::exchange(previewStartPending_, false)) {
            emit OnPreviewStarted();
            if (ColorKeyEnabled)
                emit OnColorKeyChange(ColorKey());
        }
    }
}

double TCaptureEngine::CurrentFrameRate() const {
    // Until enough frames have come to be counted, the rate the pipeline agreed on, or was asked.
    if (const double measured = preview_->measuredRate(); measured > 0)
        return measured;
    if (const double negotiated = preview_->negotiatedRate(); negotiated > 0)
        return negotiated;
    return frameRate_;
}

void TCaptureEngine::handleStreamingError(int, const QString &message, bool fromSource, bool noSpace,
                                          bool lostDevice) {
    if (!recording_) {
        if (lostDevice)
            emit OnDeviceLost();
        else
            reportError(Error, message);
        // A source that failed has stopped the picture; the preview can be started again.
        if (fromSource)
            StopPreview();
        return;
    }
    if (noSpace) {
        emit OnDiskFull();
        finishCapture(true);
    } else if (lostDevice) {
        // What was recorded is finished into a whole file; the device is gone, so no preview.
        emit OnDeviceLost();
        finishCapture(false);
    } else {
        reportError(Error, message);
        finishCapture(!fromSource);
    }
}
