#include "helpers/SimpleClock.h"

namespace zohelpers {

namespace {

// Each instant is truncated on its own, so two readings 0.2 ms apart across a
// millisecond boundary differ by 1 ms.
long long toMilliseconds(const timespec& instant) {
    return static_cast<long long>(instant.tv_sec) * 1000LL +
           static_cast<long long>(instant.tv_nsec) / 1000000LL;
}

} // namespace

SimpleClock::SimpleClock(long long periodMs) : start(), period(periodMs) { reset(); }

SimpleClock::~SimpleClock() {}

void SimpleClock::reset() { clock_gettime(CLOCK_MONOTONIC, &start); }

void SimpleClock::updatePeriod(long long periodMs) { period = periodMs; }

long long SimpleClock::getPeriod() const { return period; }

long long SimpleClock::getElapsedTime() const {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return toMilliseconds(now) - toMilliseconds(start);
}

// Asked once per cycle by a smoothing logic: one clock read, no call chain.
bool SimpleClock::timeElapsed() const {
    if (period == 0) {
        return true;
    }
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return period - (toMilliseconds(now) - toMilliseconds(start)) < 0;
}

long long SimpleClock::getRemainingTime() const { return period - getElapsedTime(); }

} // namespace zohelpers
