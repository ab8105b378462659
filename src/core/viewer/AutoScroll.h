#pragma once

#include <QObject>
#include <QTimer>

// The browser's automatic scrolling: a clock ticking every 100 ms asks, at each tick, for the
// picture to move by the current step.
//
// Being engaged (the player's switch being down) is apart from the clock: once started the clock
// keeps ticking, and a tick scrolls only while engaged.
class AutoScroll : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMilliseconds = 100;

    explicit AutoScroll(QObject *parent = nullptr);

    // Starts the clock if it is not ticking yet; a running clock keeps its rhythm.
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }

    void setEngaged(bool engaged);
    bool isEngaged() const { return engaged_; }

    // Pixels per tick, read at every tick.
    void setStep(int step);
    int step() const { return step_; }

    // The clock. Its owner runs tick() at every timeout, under the owner's own error handling.
    QTimer *timer() { return &timer_; }

    // One tick: asks for a scroll by the step while engaged.
    void tick();

signals:
    void scrollBy(int step);

private:
    QTimer timer_{this}; // a child, so that it is found among the owner's objects
    int step_ = 0;
    bool engaged_ = false;
};
