/*
 * A QTimer set to a fixed interval paces tick(), which emits scrollBy with the stored step only
 * while engaged.
 */
#include "AutoScroll.h"

AutoScroll::AutoScroll(QObject *parent) : QObject(parent) {
    timer_.setInterval(tickMilliseconds);
}

void AutoScroll::start() {
    if (!timer_.isActive())
        timer_.start();
}

void AutoScroll::stop() {
    timer_.stop();
}

void AutoScroll::setEngaged(bool engaged) {
    engaged_ = engaged;
}

void AutoScroll::setStep(int step) {
    step_ = step;
}

void AutoScroll::tick() {
    if (engaged_)
        emit scrollBy(step_);
}
