// TCaptureEngine's player: one clip at a time in a PlayerSession, shown through frameReady in the
// preview's place, with the recorder's playback controls on top of it.
#include "TCaptureEngine.h"

#include "AudioBranch.h"
#include "PlayerSession.h"
#include "PreviewSession.h"
#include "SoundOutputSetting.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kOpeningLimitMs = 10'000;
// The fast-seek tick follows the clip's frame rate within these bounds, so that a step of n frames
// a tick runs about n times as fast as playing.
constexpr int kShortestFastSeekTickMs = 20;
constexpr int kLongestFastSeekTickMs = 200;

} // namespace

void TCaptureEngine::setUpPlayer() {
    connect(&playerFastSeekTimer_, &QTimer::timeout, this, &TCaptureEngine::playerFastSeekTimer);
    connect(&playerProgressTimer_, &QTimer::timeout, this, &TCaptureEngine::playerProgressTimer);
    playerProgressTimer_.setInterval(kProgressIntervalMs);
    playerOpeningTimer_.setSingleShot(true);
    playerOpeningTimer_.setInterval(kOpeningLimitMs);
    connect(&playerOpeningTimer_, &QTimer::timeout, this, &TCaptureEngine::playerFailed);
}

bool TCaptureEngine::OpenPlayer() {
    const QString file = PlayerFileName;
    if (!QFileInfo::exists(file)) {
        emit OnPlayerFileNotFound(file);
        return false;
    }
    if (refusedWhileCapturing())
        return false;
    auto session = std::make_unique<PlayerSession>(file, outputVolumeFactor(AudioOutputVolume),
                                                   soundOutputDescription());
    // A file that is not media leaves an open clip as it was.
    if (!session->recognised()) {
        reportError(Error, QStringLiteral("cannot play ") + file);
        return false;
    }
    const bool previewBefore = player_ ? previewBeforePlayer_ : previewing_ || previewAfterFinishing_;
    closeClip();
    StopPreview();
    previewBeforePlayer_ = previewBefore;
    PlayerSession *clip = session.get();
    connect(clip, &PlayerSession::frameArrived, this, &TCaptureEngine::playerFrame);
    connect(clip, &PlayerSession::prerolled, this, &TCaptureEngine::playerPrerolled);
    connect(clip, &PlayerSession::playing, this, &TCaptureEngine::playerPlaying);
    connect(clip, &PlayerSession::durationChanged, this, &TCaptureEngine::refreshPlayerStreams);
    connect(clip, &PlayerSession::ended, this, &TCaptureEngine::playerEnded);
    connect(clip, &PlayerSession::failed, this, &TCaptureEngine::playerFailed);
    if (!session->start()) {
        reportError(Error, QStringLiteral("cannot play ") + file);
        restorePreviewAfterClip();
        return false;
    }
    player_ = std::move(session);
    playerFile_ = file;
    playerMode_ = AutoStartPlayer ? PlayerMode::Forwards : PlayerMode::Paused;
    playerOpeningTimer_.start();
    return true;
}

void TCaptureEngine::closeClip() {
    playerFastSeekTimer_.stop();
    playerProgressTimer_.stop();
    playerOpeningTimer_.stop();
    if (player_) {
        // The clip stops at once and says nothing more; the session itself goes later, since a
        // handler of what it was saying may be what closes it.
        player_->stop();
        disconnect(player_.get(), nullptr, this, nullptr);
        PlayerSession *closing = player_.release();
        closing->setParent(this);
        closing->deleteLater();
    }
    playerFile_.clear();
    playerMode_ = PlayerMode::Paused;
    playerReady_ = playerAnnounced_ = playerEnded_ = playerHasVideo_ = false;
    playerFrame_ = 1;
    playerRate_ = 1;
    playerFrameCount_ = playerDurationNs_ = 0;
    playerFrameRate_ = 0;
    playerVideoSize_ = QSize();
}

void TCaptureEngine::restorePreviewAfterClip() {
    if (std::exchange(previewBeforePlayer_, false))
        StartPreview();
    else
        emit frameReady(QImage()); // the clip's last picture does not stay behind
}

bool TCaptureEngine::ClosePlayer() {
    if (!player_) {
        reportError(Error, QStringLiteral("already closed"));
        return false;
    }
    closeClip();
    restorePreviewAfterClip();
    return true;
}

void TCaptureEngine::refreshPlayerStreams() {
    if (!player_ || !playerReady_)
        return;
    const PlayerSession::StreamInfo info = player_->streamInfo();
    playerDurationNs_ = info.durationNs;
    playerFrameCount_ = info.frameCount;
    playerFrameRate_ = info.frameRate;
    playerVideoSize_ = info.videoSize;
    playerHasVideo_ = info.hasVideo;
}

void TCaptureEngine::playerPrerolled() {
    // Every seek prerolls again; only the first one finds the streams and starts what was asked.
    if (!player_ || playerReady_)
        return;
    playerReady_ = true;
    playerOpeningTimer_.stop();
    refreshPlayerStreams();
    // A position asked for while the clip was opening.
    if (playerFrame_ != 1)
        seekPlayer(PlayerSpeedRatio, playerFrame_);
    const PlayerMode wanted = std::exchange(playerMode_, PlayerMode::Paused);
    if (!applyPlayerMode(wanted)) {
        reportError(Error, QStringLiteral("this clip cannot be played backwards"));
        applyPlayerMode(PlayerMode::Paused);
    }
}

void TCaptureEngine::playerPlaying() {
    if (player_ && !std::exchange(playerAnnounced_, true))
        emit OnPlayerStarted();
}

void TCaptureEngine::playerEnded() {
    if (!player_ || (playerMode_ != PlayerMode::Forwards && playerMode_ != PlayerMode::Backwards))
        return;
    playerFrame_ = PlayerFramePosition();
    // The last report shows where the clip ended; its handler may have closed the clip.
    playerProgressTimer();
    if (!player_)
        return;
    applyPlayerMode(PlayerMode::Paused);
    playerEnded_ = true;
    emit OnPlayerEndOfStream();
}

void TCaptureEngine::playerFailed() {
    if (!player_)
        return;
    reportError(Error, QStringLiteral("cannot play ") + playerFile_);
    closeClip();
    restorePreviewAfterClip();
}

void TCaptureEngine::playerFrame(const QImage &frame, qint64 streamTimeNs) {
    if (streamTimeNs >= 0)
        playerFrame_ = frameAt(streamTimeNs);
    emit frameReady(frame);
}

qint64 TCaptureEngine::frameAt(qint64 streamTimeNs) const {
    return clampedFrame(std::llround(streamTimeNs * playerFrameRate_ / 1e9) + 1);
}

qint64 TCaptureEngine::clampedFrame(qint64 frame) const {
    return std::clamp<qint64>(frame, 1, std::max<qint64>(playerFrameCount_, 1));
}

bool TCaptureEngine::seekPlayer(double rate, qint64 frame) {
    frame = clampedFrame(frame);
    const double frameNs = playerFrameRate_ > 0 ? 1e9 / playerFrameRate_ : 0;
    // Forwards from just after the frame's start, so that rounding of its time never brings the
    // frame before it along; backwards from the frame's middle down.
    const qint64 position = rate < 0     ? std::llround((frame - 0.5) * frameNs)
                            : frame == 1 ? 0
                                         : qint64(std::ceil((frame - 1) * frameNs)) + 1000;
    if (!player_->seek(rate, position))
        return false;
    playerRate_ = rate;
    playerFrame_ = frame;
    playerEnded_ = false;
    return true;
}

bool TCaptureEngine::applyPlayerMode(PlayerMode mode) {
    switch (mode) {
    case PlayerMode::Paused:
    case PlayerMode::Stopped:
        playerFastSeekTimer_.stop();
        playerProgressTimer_.stop();
        player_->setPlaying(false);
        break;
    case PlayerMode::Forwards:
    case PlayerMode::Backwards: {
        const double rate = mode == PlayerMode::Backwards ? -PlayerSpeedRatio : PlayerSpeedRatio;
        // A clip that ended in this direction starts over from its other end.
        const bool startOver = playerEnded_ && (rate < 0) == (playerRate_ < 0);
        const qint64 from = startOver ? (rate < 0 ? playerFrameCount_ : 1) : playerFrame_;
        if ((startOver || rate != playerRate_) && !seekPlayer(rate, from))
            return false;
        playerFastSeekTimer_.stop();
        player_->setPlaying(true);
        playerProgressTimer_.start();
        break;
    }
    case PlayerMode::FastForward:
    case PlayerMode::Rewind: {
        player_->setPlaying(false);
        const int tick =
            playerFrameRate_ > 0 ? int(std::lround(1000 / playerFrameRate_)) : kLongestFastSeekTickMs;
        playerFastSeekTimer_.start(std::clamp(tick, kShortestFastSeekTickMs, kLongestFastSeekTickMs));
        playerProgressTimer_.start();
        break;
    }
    }
    playerMode_ = mode;
    return true;
}

bool TCaptureEngine::RunPlayer() {
    if (!player_) {
        reportError(Error, QStringLiteral("no clip opened"));
        return false;
    }
    if (!playerReady_) {
        playerMode_ = PlayerMode::Forwards;
        return true;
    }
    return applyPlayerMode(PlayerMode::Forwards);
}

bool TCaptureEngine::RunPlayerBackwards() {
    if (!player_) {
        reportError(Error, QStringLiteral("no clip opened"));
        return false;
    }
    // Whether the streams go backwards is known once they are there.
    if (!playerReady_) {
        playerMode_ = PlayerMode::Backwards;
        return true;
    }
    if (!applyPlayerMode(PlayerMode::Backwards)) {
        reportError(Error, QStringLiteral("this clip cannot be played backwards"));
        return false;
    }
    return true;
}

bool TCaptureEngine::changeRunningMode(PlayerMode mode) {
    if (!IsPlayerRunning()) {
        reportError(Error, QStringLiteral("not playing"));
        return false;
    }
    // A clip still opening takes the mode once it is ready.
    if (!playerReady_)
        playerMode_ = mode;
    else
        applyPlayerMode(mode);
    return true;
}

bool TCaptureEngine::PausePlayer() {
    return changeRunningMode(PlayerMode::Paused);
}

bool TCaptureEngine::StopPlayer() {
    if (!IsPlayerRunning()) {
        reportError(Error, QStringLiteral("not playing"));
        return false;
    }
    // Before it is ready the clip is at its first frame already.
    if (!playerReady_) {
        playerMode_ = PlayerMode::Stopped;
        return true;
    }
    applyPlayerMode(PlayerMode::Stopped);
    seekPlayer(PlayerSpeedRatio, 1);
    return true;
}

bool TCaptureEngine::FastForwardPlayer() {
    return changeRunningMode(PlayerMode::FastForward);
}

bool TCaptureEngine::RewindPlayer() {
    return changeRunningMode(PlayerMode::Rewind);
}

void TCaptureEngine::playerFastSeekTimer() {
    const bool forwards = playerMode_ == PlayerMode::FastForward;
    if (!player_ || !playerReady_ || (!forwards && playerMode_ != PlayerMode::Rewind))
        return;
    const qint64 step = std::llround(PlayerFastSeekSpeedRatio);
    const qint64 target = clampedFrame(playerFrame_ + (forwards ? step : -step));
    seekPlayer(PlayerSpeedRatio, target);
    if (target != (forwards ? playerFrameCount_ : 1))
        return;
    // Fast forward ends the clip at its last frame; rewinding stops at the first.
    playerProgressTimer();
    if (!player_)
        return;
    applyPlayerMode(PlayerMode::Paused);
    if (forwards) {
        playerEnded_ = true;
        emit OnPlayerEndOfStream();
    }
}

void TCaptureEngine::playerProgressTimer() {
    if (!IsPlayerRunning())
        return;
    FrameInfo info;
    info.frameNumber = PlayerFramePosition();
    if (playerFrameRate_ > 0)
        info.elapsedHundredths = std::llround((info.frameNumber - 1) * 100 / playerFrameRate_);
    inFrameProgress_ = true;
    const auto delivered = qScopeGuard([this] { inFrameProgress_ = false; });
    emit OnFrameProgress(info);
}

bool TCaptureEngine::IsPlayerOpened() const {
    return player_ != nullptr;
}

bool TCaptureEngine::IsPlayerRunning() const {
    return player_ && playerMode_ != PlayerMode::Paused && playerMode_ != PlayerMode::Stopped;
}

qint64 TCaptureEngine::PlayerFrameCount() const {
    return playerFrameCount_;
}

qint64 TCaptureEngine::PlayerDuration() const {
    return playerDurationNs_ / 100;
}

double TCaptureEngine::PlayerFrameRate() const {
    return playerFrameRate_;
}

QSize TCaptureEngine::playerVideoSize() const {
    // A clip without pictures is 0 × 0.
    return playerVideoSize_.isValid() ? playerVideoSize_ : QSize(0, 0);
}

qint64 TCaptureEngine::PlayerFramePosition() const {
    // Pictures say where they are as they are shown; sound alone is asked.
    if (player_ && playerReady_ && !playerHasVideo_ && !playerEnded_)
        if (const qint64 position = player_->positionNs(); position >= 0)
            return frameAt(position);
    return playerFrame_;
}

void TCaptureEngine::setPlayerFramePosition(qint64 frame) {
    // A position set from within the progress report is that report coming back: no seek.
    if (!player_ || inFrameProgress_)
        return;
    // Kept until the clip's streams are there.
    if (!playerReady_) {
        playerFrame_ = std::max<qint64>(frame, 1);
        return;
    }
    seekPlayer(playerMode_ == PlayerMode::Backwards ? -PlayerSpeedRatio : PlayerSpeedRatio, frame);
}

void TCaptureEngine::setPlayerSpeedRatio(double ratio) {
    if (std::isnan(ratio))
        return;
    PlayerSpeedRatio = std::clamp(ratio, 0.5, 2.0);
    if (player_ && playerReady_ &&
        (playerMode_ == PlayerMode::Forwards || playerMode_ == PlayerMode::Backwards))
        seekPlayer(playerMode_ == PlayerMode::Backwards ? -PlayerSpeedRatio : PlayerSpeedRatio,
                   PlayerFramePosition());
}

void TCaptureEngine::setPlayerFastSeekSpeedRatio(double ratio) {
    if (!std::isnan(ratio))
        PlayerFastSeekSpeedRatio = std::clamp(ratio, 1.0, 100.0);
}

bool TCaptureEngine::InFrameProgressEvent() const {
    return inFrameProgress_;
}

void TCaptureEngine::setAudioOutputVolume(int volume) {
    if (volume < -10000 || volume > 0) {
        reportError(Error, QStringLiteral("Audio volume out of range"));
        return;
    }
    AudioOutputVolume = volume;
    const double linear = outputVolumeFactor(volume);
    if (GstElement *preview = runningPipeline())
        if (const GstPtr<GstElement> element = elementByName(preview, "outputvolume"))
            g_object_set(element.get(), "volume", linear, nullptr);
    if (player_)
        player_->setVolume(linear);
}
