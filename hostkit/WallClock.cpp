/*
 * Reads the raw monotonic clock and folds seconds and nanoseconds into one double.
 */
#include "hostkit/WallClock.h"

#include <time.h>

namespace korvanekit {

double realSeconds() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace korvanekit
