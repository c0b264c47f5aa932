#include "helpers/SimpleClock.h"

namespace zohelpers {

namespace {

constexpr long long NS_PER_MS = 1000000LL;
constexpr long long NS_PER_S = 1000000000LL;

// The start is kept truncated to its millisecond, so the nanoseconds between it
// and a reading, floored to milliseconds, are the difference of the two
// instants each truncated on its own (two readings 0.2 ms apart across a
// millisecond boundary differ by 1 ms).
long long nanosecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<long long>(now.tv_sec) - static_cast<long long>(start.tv_sec)) * NS_PER_S +
           (static_cast<long long>(now.tv_nsec) - static_cast<long long>(start.tv_nsec));
}

long long flooredMilliseconds(long long ns) {
    return ns >= 0 ? ns / NS_PER_MS : -((-ns + NS_PER_MS - 1) / NS_PER_MS);
}

// Out of the cycle's way, so that the common case saves no more registers than it uses.
__attribute__((cold, noinline)) bool overTheGeneralWay(const SimpleClock& clock) {
    return clock.getPeriod() - clock.getElapsedTime() < 0;
}

} // namespace

SimpleClock::SimpleClock(long long periodMs) : start(), period(periodMs) { reset(); }

SimpleClock::~SimpleClock() {}

void SimpleClock::reset() {
    clock_gettime(CLOCK_MONOTONIC, &start);
    // tv_nsec is never negative; unsigned, the remainder needs no sign fix.
    start.tv_nsec -= static_cast<long>(static_cast<unsigned long>(start.tv_nsec) % static_cast<unsigned long>(NS_PER_MS));
}

void SimpleClock::updatePeriod(long long periodMs) { period = periodMs; }

long long SimpleClock::getPeriod() const { return period; }

long long SimpleClock::getElapsedTime() const { return flooredMilliseconds(nanosecondsSince(start)); }

// Asked once per cycle by a smoothing logic: more than the period has passed
// once the nanoseconds since the start reach (period + 1) whole milliseconds,
// so neither instant is converted. A period too long for nanoseconds takes
// the general way.
bool SimpleClock::timeElapsed() const {
    if (period == 0) {
        return true;
    }
    const long long sinceNs = nanosecondsSince(start);
    long long periodNs;
    if (__builtin_expect(__builtin_mul_overflow(period, NS_PER_MS, &periodNs), 0)) {
        return overTheGeneralWay(*this);
    }
    return sinceNs - NS_PER_MS >= periodNs;
}

long long SimpleClock::getRemainingTime() const { return period - getElapsedTime(); }

} // namespace zohelpers
