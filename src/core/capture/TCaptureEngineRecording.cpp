// TCaptureEngine's recording: each recording is a RecordingSession, made from the settings when it
// starts and run in the preview's place.
#include "TCaptureEngine.h"

#include "AudioBranch.h"
#include "CallbackGate.h"
#include "CaptureFileNames.h"
#include "CaptureSource.h"
#include "FrameOverlay.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "PlayerSession.h"
#include "PreviewSession.h"
#include "RecordingFile.h"
#include "RecordingRecovery.h"
#include "RecordingSession.h"

#include <QDir>

QSize TCaptureEngine::currentVideoSize() const {
    if (const QSize requested = requestedPictureSize(currentVideoDevice(), videoRequest());
        requested.isValid())
        return requested;
    if (const QSize negotiated = preview_->negotiatedSize(); negotiated.isValid())
        return negotiated;
    return receivedSize_;
}

RecordingPlan TCaptureEngine::recordingPlan(const QString &folder) const {
    RecordingPlan plan;
    const QString name =
        AutoFileName == fn_Sequential
            ? sequentialCaptureName(folder, AutoFilePrefix, CaptureFileExt)
            : dateTimeCaptureName(AutoFilePrefix, QDateTime::currentDateTime(), CaptureFileExt);
    plan.finalFile = QDir(folder).filePath(name);
    plan.recompressAfter = CompressionMode == cm_CompressAfterCapture;
    if (PreallocCapFileEnabled)
        plan.preallocFile = QDir(folder).filePath(QStringLiteral("prealloc.avi"));
    plan.preallocBytes = qint64(PreallocCapFileSizeInMB) * 1024 * 1024;
    plan.preallocRecreate = PreallocCapFileRecreate;

    const bool onTheFly = CompressionMode == cm_CompressOnTheFly;
    plan.videoSource = sourceAndCaps(*currentVideoDevice(), videoRequest());
    // The frame grabber: once before the split, or in the one branch it serves.
    const QString stage = FrameOverlay::stageDescription() + QStringLiteral(" ! ");
    switch (grabberPlace(true)) {
    case GrabberPlace::Shared:
        plan.videoSource += QStringLiteral(" ! ") + FrameOverlay::stageDescription();
        break;
    case GrabberPlace::Preview:
        plan.previewStage = stage;
        break;
    case GrabberPlace::Capture:
        plan.captureStage = stage;
        break;
    case GrabberPlace::None:
        break;
    }
    if (onTheFly && (CompressionType == ct_Video || CompressionType == ct_AudioVideo))
        plan.videoEncoder = catalog_.videoCompressorElement(videoCompressor_);
    // The sound device is read when its sound is recorded or played; one source serves both.
    if (const CaptureDevice *audio = currentAudioDevice(); audio && (AudioCapture || AudioRendering)) {
        plan.audioSource = audioCaptureChain(*audio, audioInput_, AudioInputLevel);
        plan.recordAudio = AudioCapture;
        if (AudioRendering)
            plan.audioOutput = audioRenderingChain(AudioOutputVolume);
    }
    plan.audioFormat = audioFormatSpec(audioFormat_);
    if (onTheFly && (CompressionType == ct_Audio || CompressionType == ct_AudioVideo))
        plan.audioEncoder = catalog_.audioCompressorElement(audioCompressor_);
    plan.openDml = AVIFormatOpenDML;
    return plan;
}

Recompression TCaptureEngine::recompression() const {
    Recompression recompression;
    if (CompressionType != ct_Audio)
        recompression.videoEncoder = catalog_.videoCompressorElement(videoCompressor_);
    recompression.audio = AudioCapture;
    if (CompressionType != ct_Video)
        recompression.audioEncoder = catalog_.audioCompressorElement(audioCompressor_);
    recompression.openDml = AVIFormatOpenDML;
    return recompression;
}

std::unique_ptr<RecordingSession> TCaptureEngine::newRecording(const QString &folder) {
    auto recording = std::make_unique<RecordingSession>(recordingPlan(folder));
    RecordingSession *session = recording.get();
    // A recording announces its start (with the first frame, when the size being recorded is
    // known), its progress, its errors and a filling disk only until it ends.
    connect(session, &RecordingSession::started, this, &TCaptureEngine::OnCaptureStarted);
    connect(session, &RecordingSession::progress, this, &TCaptureEngine::OnFrameProgress);
    connect(session, &RecordingSession::streamingError, this, &TCaptureEngine::handleStreamingError);
    connect(session, &RecordingSession::errorLogged, this,
            [this](const QString &message) { reportError(Error, message); });
    connect(session, &RecordingSession::warningLogged, this,
            [this](const QString &message) { reportError(Warning, message); });
    // The recording ends while it can still end whole.
    connect(session, &RecordingSession::diskNearlyFull, this, [this] {
        emit OnDiskFull();
        finishCapture(true);
    });
    // Queued: the session is let go only after it has said everything.
    connect(session, &RecordingSession::finished, this, &TCaptureEngine::recordingFinished,
            Qt::QueuedConnection);
    connect(session, &RecordingSession::preallocStarted, this, &TCaptureEngine::OnCreatePreallocFileStarted);
    connect(session, &RecordingSession::preallocCompleted, this,
            &TCaptureEngine::OnCreatePreallocFileCompleted);
    connect(session, &RecordingSession::copyStarted, this, &TCaptureEngine::OnCopyPreallocDataStarted);
    connect(session, &RecordingSession::copyCompleted, this, &TCaptureEngine::OnCopyPreallocDataCompleted);
    connect(session, &RecordingSession::recompressStarted, this, &TCaptureEngine::OnRecompressStarted);
    connect(session, &RecordingSession::recompressCompleted, this, &TCaptureEngine::OnRecompressCompleted);
    return recording;
}

bool TCaptureEngine::StartCapture() {
    if (recording_) {
        reportError(Error, QStringLiteral("already capturing"));
        return false;
    }
    if (finishing_) {
        reportError(Error, QStringLiteral("the last recording is still being finished"));
        return false;
    }
    if (!currentVideoDevice()) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }
    bool okToStart = true;
    emit OnCaptureReadyToStart(okToStart);
    // The question ran an event loop: the device list may have changed under it.
    if (!okToStart)
        return false;
    if (!currentVideoDevice()) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }

    // A recording takes the video area from an open clip.
    if (player_) {
        closeClip();
        previewBeforePlayer_ = false;
    }

    const QString folder = StoragePath();
    if (RecordingFile::onNetworkDrive(folder))
        reportError(Warning,
                    QStringLiteral("Network drives or slow drives may produce high rate of dropped frames"));
    std::unique_ptr<RecordingSession> recording = newRecording(folder);
    if (!recording->prepareFile())
        return false;
    ParsedPipeline parsed = parsePipeline(recording->pipelineDescription());
    if (!parsed.pipeline) {
        reportError(Error, parsed.error);
        recording->discard();
        return false;
    }
    PipelineOwner &pipeline = recording->take(std::move(parsed.pipeline));
    attachFrameGrabber(pipeline);

    // The recording's pipeline takes the preview's place, once the preview has let go of the device.
    StopPreview();
    preview_->show(pipeline);
    previewing_ = true;
    recording_ = std::move(recording);
    paused_ = false;
    preview_->whenDevicesFree(pipeline, [this, session = recording_.get()] {
        // A recording stopped before it could play still plays: a stop right after the start
        // gets a file. One that ends as it fails to play ends by itself, without a frame.
        session->play([this, session] {
            if (session != recording_.get())
                return;
            reportError(Error, QStringLiteral("cannot start the capture"));
            const std::unique_ptr<RecordingSession> failed = std::move(recording_);
            preview_->stop();
            previewing_ = false;
            failed->discard();
            StartPreview();
        });
    });
    return recording_ != nullptr;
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
    recording_->setValvesClosed(pause);
    paused_ = pause;
    return true;
}

bool TCaptureEngine::PauseCapture() {
    return setCapturePaused(true);
}

bool TCaptureEngine::ResumeCapture() {
    return setCapturePaused(false);
}

bool TCaptureEngine::StopCapture() {
    if (!recording_) {
        reportError(Error, QStringLiteral("not capturing"));
        return false;
    }
    finishCapture(true);
    return true;
}

void TCaptureEngine::finishCapture(bool restartPreview) {
    paused_ = false;
    previewing_ = false;
    previewAfterFinishing_ = restartPreview && (AutoStartPreview || AutoRefreshPreview);
    finishing_ = std::move(recording_);
    // Its frames are not shown any more; the pipeline goes on playing until its streams have ended.
    preview_->stop();
    finishing_->finish(recompression());
}

void TCaptureEngine::recordingFinished(bool success) {
    std::unique_ptr<RecordingSession> finished = std::move(finishing_);
    if (!finished)
        return;
    const QString file = finished->finalFile();
    finished.reset();
    if (success)
        lastCaptureFile_ = file;
    emit OnCaptureCompleted(file, success);
    if (std::exchange(previewAfterFinishing_, false))
        StartPreview();
}

void TCaptureEngine::recoverUnfinished() {
    // Off the window's thread: a long recording takes a while to read through. Once per engine.
    if (recovery_.joinable())
        return;
    const QString folder = StoragePath();
    const QString prefix = AutoFilePrefix, extension = CaptureFileExt;
    recovery_ = std::thread([this, link = gate_->link(), folder, prefix, extension] {
        const QStringList report = recoverUnfinishedRecordings(
            folder, [&] { return sequentialCaptureName(folder, prefix, extension); });
        for (const QString &line : report)
            link.post([this, line] { reportError(Warning, line); });
    });
}
