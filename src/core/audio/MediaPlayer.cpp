#include "MediaPlayer.h"

// Not built yet: every operation is a no-op.
struct MediaPlayer::Pipeline {};

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent) {}
MediaPlayer::~MediaPlayer() = default;
void MediaPlayer::open() {}
void MediaPlayer::play() {}
void MediaPlayer::stop() {}
void MediaPlayer::pause() {}
void MediaPlayer::resume() {}
void MediaPlayer::close() {}
bool MediaPlayer::isOpen() const {
    return false;
}
qint64 MediaPlayer::position() const {
    return 0;
}
qint64 MediaPlayer::length() const {
    return 0;
}
void MediaPlayer::setPosition(qint64) {}
void MediaPlayer::setSpeedPercent(int percent) {
    speedPercent_ = percent;
}
void MediaPlayer::setLoop(qint64, qint64) {}
void MediaPlayer::clearLoop() {}
bool MediaPlayer::looping() const {
    return false;
}
