// Virtual CLOCK_MONOTONIC. This object defines clock_gettime for the whole
// executable that links it; the executable exports the symbol, so a library
// loaded later binds to it as well. Other clock ids go to the kernel directly:
// calling the C library's clock_gettime from here would call this function again.
#include "VirtualClock.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <stdexcept>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace refhost {
namespace virtualclock {

namespace {

constexpr long long NS_PER_SECOND = 1000000000LL;
constexpr long long NS_PER_MS = 1000000LL;

// Starts well away from zero, as a booted machine's monotonic clock does.
std::atomic<long long> currentNs(1000LL * NS_PER_SECOND);

} // namespace

long long nowNs() {
    return currentNs.load();
}

void setNs(long long ns) {
    if (ns < 0) {
        throw std::invalid_argument("virtual monotonic time cannot be negative");
    }
    currentNs.store(ns);
}

void advanceNs(long long ns) {
    if (ns < 0) {
        throw std::invalid_argument("virtual monotonic time cannot run backwards");
    }
    currentNs.fetch_add(ns);
}

void advanceMs(long long ms) {
    if (ms < 0) {
        throw std::invalid_argument("virtual monotonic time cannot run backwards");
    }
    if (ms > std::numeric_limits<long long>::max() / NS_PER_MS) {
        throw std::out_of_range("virtual monotonic time step too large");
    }
    advanceNs(ms * NS_PER_MS);
}

} // namespace virtualclock
} // namespace refhost

extern "C" int clock_gettime(clockid_t clockId, struct timespec* instant) noexcept {
    if (clockId != CLOCK_MONOTONIC) {
        return static_cast<int>(syscall(SYS_clock_gettime, clockId, instant));
    }
    const long long ns = refhost::virtualclock::nowNs();
    // A 32-bit time_t cannot hold every virtual instant; the kernel reports
    // EOVERFLOW then rather than a wrapped time, and so does this clock.
    if (ns / refhost::virtualclock::NS_PER_SECOND > std::numeric_limits<time_t>::max()) {
        errno = EOVERFLOW;
        return -1;
    }
    instant->tv_sec = static_cast<time_t>(ns / refhost::virtualclock::NS_PER_SECOND);
    instant->tv_nsec = static_cast<long>(ns % refhost::virtualclock::NS_PER_SECOND);
    return 0;
}
