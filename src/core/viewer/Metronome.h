#pragma once

#include "BeatClock.h"

#include <QObject>
#include <QString>

// The browser's metronome: the chosen sound mixed into one continuous audio stream at every beat
// (a BeatClock), so that the beat holds however busy the window or the machine is. A new sound is
// heard from the next beat; the first beat comes one interval after the start.
//
// Being engaged (the player's switch being down) is apart from running: a metronome that is
// disengaged while it runs is silent from its next beat on, and its owner stops it there (tick()).
class Metronome : public QObject {
    Q_OBJECT
public:
    // The name of the built-in click; any other name is a file of the sound folder.
    static QString defaultSound();

    explicit Metronome(QObject *parent = nullptr);

    // Engages and starts beating every intervalMs milliseconds; the first beat comes one interval
    // later. The audio output starts here, so a metronome nobody starts never starts it.
    void start(int intervalMs);
    // Stops beating at once and disengages.
    void stop();

    void setEngaged(bool engaged);
    bool isEngaged() const { return engaged_; }
    bool isRunning() const { return clock_.isRunning(); }
    int interval() const { return intervalMs_; }

    // Heard from the next beat on. A name whose file cannot be read beats in silence, and each of
    // its beats is told through soundFailed().
    void setSound(const QString &name);
    QString sound() const { return sound_; }

    BeatClock &clock() { return clock_; }

    // What follows a beat of the stream, run by the owner on beat() under its own error handling:
    // a disengaged metronome stops; an engaged one whose sound is missing says so.
    void tick();

signals:
    void started(int intervalMs);
    void stopped();
    // A beat went into the stream, to be heard when the output reaches streamTimeNs.
    void beat(qint64 streamTimeNs, bool sounded);
    // A beat whose sound could not be played.
    void soundFailed();

private:
    void loadSound();

    BeatClock clock_{BeatClock::Overlap::Cut};
    QString sound_ = defaultSound();
    bool soundMissing_ = false;
    bool engaged_ = false;
    int intervalMs_ = 0;
};
