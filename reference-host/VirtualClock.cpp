// Virtual CLOCK_MONOTONIC. This object defines clock_gettime for the whole
// executable that links it; the executable exports the symbol, so a library
// loaded later binds to it as well. Real time comes from the next definition
// (the C library's, vDSO and all); calling clock_gettime by name from here
// would call this function again.
#include "reference-host/VirtualClock.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <stdexcept>

#include <dlfcn.h>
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
std::atomic<bool> virtualTime(false);
thread_local bool realTimeThread = false;

} // namespace

void enable() { virtualTime.store(true); }

void realTimeOnThisThread() { realTimeThread = true; }

bool enabled() { return virtualTime.load(std::memory_order_relaxed); }

long long nowNs() { return currentNs.load(); }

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

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec*);

// The C library's clock_gettime, found once; the kernel's system call if the
// lookup fails. Out of line, so that reading the virtual clock stays short.
__attribute__((noinline)) int realClockGettime(clockid_t clockId, struct timespec* instant) {
    static const ClockGettime next = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (next != nullptr) {
        return next(clockId, instant);
    }
    return static_cast<int>(syscall(SYS_clock_gettime, clockId, instant));
}

} // namespace

extern "C" int clock_gettime(clockid_t clockId, struct timespec* instant) noexcept {
    if (clockId != CLOCK_MONOTONIC || !refhost::virtualclock::virtualTime.load(std::memory_order_relaxed) ||
        refhost::virtualclock::realTimeThread) {
        return realClockGettime(clockId, instant);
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

namespace refhost {
namespace virtualclock {

long long realNs() {
    timespec now{};
    realClockGettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

} // namespace virtualclock
} // namespace refhost
