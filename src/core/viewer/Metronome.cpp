#include "Metronome.h"

#include "AudioService.h"
#include "BrowserRules.h"
#include "ProgramFolder.h"
#include "Sounds.h"

QString Metronome::defaultSound() {
    return QStringLiteral("默认声音");
}

Metronome::Metronome(std::function<AudioService &()> audio, QObject *parent)
    : QObject(parent), audio_(std::move(audio)) {
    // A coarse timer would let the beats wander by several milliseconds.
    timer_.setTimerType(Qt::PreciseTimer);
}

void Metronome::start(int intervalMs) {
    audio_().prepare();
    engaged_ = true;
    timer_.setInterval(intervalMs);
    timer_.start();
    emit started(intervalMs);
}

void Metronome::stop() {
    engaged_ = false;
    if (!timer_.isActive())
        return;
    timer_.stop();
    emit stopped();
}

void Metronome::setEngaged(bool engaged) {
    engaged_ = engaged;
}

void Metronome::setSound(const QString &name) {
    sound_ = name;
}

void Metronome::tick() {
    if (!engaged_) {
        stop();
        return;
    }
    const bool played = sound_ == defaultSound()
                            ? audio_().playClip(builtInClick())
                            : audio_().playFile(findProgramFile(metronomeSoundPath(sound_)));
    if (!played)
        emit soundFailed();
}
