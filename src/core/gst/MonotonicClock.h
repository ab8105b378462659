#pragma once

#include <QtGlobal>

// Now on CLOCK_MONOTONIC, in nanoseconds: the time base of clip starts and preview frames.
qint64 monotonicNow();
