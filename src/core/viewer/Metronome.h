#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class AudioService;

// The browser's metronome: a precise beat timer that plays the chosen sound at every tick, without
// waiting for it to end.
//
// Being engaged (the player's switch being down) is apart from the timer running: a metronome that is
// disengaged while it runs stays silent and stops at its next tick, and one that is engaged sounds at
// a tick even before it was started.
class Metronome : public QObject {
    Q_OBJECT
public:
    // The name of the built-in click; any other name is a file of the sound folder.
    static QString defaultSound();

    // The audio service is asked for at the first start or beat, so that a metronome nobody starts
    // never starts the audio output.
    explicit Metronome(std::function<AudioService &()> audio, QObject *parent = nullptr);

    // Prepares the audio output, so that the first beat is not late, engages and starts beating
    // every intervalMs milliseconds; the first beat comes one interval later.
    void start(int intervalMs);
    // Stops beating at once and disengages.
    void stop();

    void setEngaged(bool engaged);
    bool isEngaged() const { return engaged_; }
    bool isRunning() const { return timer_.isActive(); }
    int interval() const { return timer_.interval(); }

    // Read at every tick, so a new choice is heard at the next beat.
    void setSound(const QString &name);
    QString sound() const { return sound_; }

    // The beat timer. Its owner runs tick() at every timeout, under the owner's own error handling.
    QTimer *timer() { return &timer_; }

    // One beat: plays the sound when engaged, otherwise stops.
    void tick();

signals:
    void started(int intervalMs);
    void stopped();
    // A beat whose sound could not be played.
    void soundFailed();

private:
    std::function<AudioService &()> audio_;
    QTimer timer_{this}; // a child, so that it is found among the owner's objects
    QString sound_ = defaultSound();
    bool engaged_ = false;
};
