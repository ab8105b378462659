/*
 * Wraps a BeatClock whose beat and output-error signals are passed on as the metronome's own.
 * Engagement is mirrored in the clock's muted flag, so disengaging silences the next beat while
 * the clock runs on until tick() stops it. The sound is decoded at construction, on setSound and
 * on every start.
 */
#include "Metronome.h"

#include "BrowserRules.h"
#include "ProgramFolder.h"
#include "Sounds.h"

#include <QFile>

QString Metronome::defaultSound() {
    return QStringLiteral("默认声音");
}

Metronome::Metronome(QObject *parent) : QObject(parent) {
    clock_.setMuted(true);
    connect(&clock_, &BeatClock::beat, this,
            [this](const BeatEvent &event) { emit beat(event.streamTimeNs, event.sounded); });
    // An output that cannot play is a sound that cannot be played.
    connect(&clock_, &BeatClock::outputError, this, [this] { emit soundFailed(); });
    loadSound();
}

void Metronome::start(int intervalMs) {
    engaged_ = true;
    intervalMs_ = intervalMs;
    // A sound file may have come since it was chosen.
    loadSound();
    // BeatClock takes the interval in seconds.
    clock_.setInterval(intervalMs / 1000.0);
    clock_.setMuted(false);
    // started is emitted only when this call makes a stopped clock run.
    const bool wasRunning = clock_.isRunning();
    clock_.start(BeatClock::FirstBeat::AfterInterval);
    if (!wasRunning && clock_.isRunning())
        emit started(intervalMs);
}

void Metronome::stop() {
    engaged_ = false;
    clock_.setMuted(true);
    // Even a clock that is not running is left muted and disengaged; stopped is emitted only for
    // one that was running.
    if (!clock_.isRunning())
        return;
    clock_.stop();
    emit stopped();
}

void Metronome::setEngaged(bool engaged) {
    engaged_ = engaged;
    clock_.setMuted(!engaged);
}

void Metronome::setSound(const QString &name) {
    sound_ = name;
    loadSound();
}

void Metronome::loadSound() {
    QByteArray wave;
    if (sound_ == defaultSound()) {
        wave = builtInClick();
    } else {
        QFile file(findProgramFile(metronomeSoundPath(sound_)));
        if (file.open(QIODevice::ReadOnly))
            wave = file.readAll();
    }
    MixerSamples samples = SoundMixer::decode(wave);
    // An unreadable file leaves wave empty; the decoded result goes to the clock regardless, and
    // soundMissing_ records that it held no samples.
    soundMissing_ = !samples;
    clock_.setSounds(std::make_shared<const BeatSounds>(BeatSounds{{std::move(samples)}, 0}));
}

void Metronome::tick() {
    if (!engaged_) {
        stop();
        return;
    }
    if (soundMissing_)
        emit soundFailed();
}
