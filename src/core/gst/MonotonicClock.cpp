/*
 * Reads CLOCK_MONOTONIC and folds seconds and nanoseconds into one nanosecond count.
 */
#include "MonotonicClock.h"

#include <ctime>

qint64 monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
