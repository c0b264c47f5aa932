/*
 * Reads the real monotonic and wall clocks and sleeps to an absolute monotonic instant.
 */
#include "gateway/RealClock.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

#include "reference-host/VirtualClock.h"

namespace korvanegw {

long long realMonotonicNs() { return refhost::virtualclock::realNs(); }

long long wallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000;
}

bool sleepUntilNs(long long instantNs) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(instantNs / 1000000000LL);
    until.tv_nsec = static_cast<long>(instantNs % 1000000000LL);
    // TIMER_ABSTIME makes an instant already past return at once. The error code is the return
    // value, not errno; an interrupted sleep is not resumed.
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == 0;
}

} // namespace korvanegw
