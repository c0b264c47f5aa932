/*
 * Reads the kernel's monotonic and wall clocks as plain integers and sleeps to an instant on the
 * monotonic one, so a result of realMonotonicNs plus a delay can be passed to sleepUntilNs.
 */
#include "gateway/RealClock.h"

#include <cerrno>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace korvanegw {

long long realMonotonicNs() {
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long wallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000;
}

// An absolute instant keeps a periodic caller from drifting by the time its own work takes.
bool sleepUntilNs(long long instantNs) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(instantNs / 1000000000LL);
    until.tv_nsec = static_cast<long>(instantNs % 1000000000LL);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == 0;
}

} // namespace korvanegw
