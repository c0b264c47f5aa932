/*
 * Keeps the flag in an eventfd's counter: raise() adds one, and a read that succeeds both reports
 * the flag and zeroes the counter, so two raises before a wait end one wait only.
 */
#include "gateway/WakeEvent.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "gateway/RealClock.h"

namespace korvanegw {

WakeEvent::WakeEvent() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd < 0) {
        throw std::runtime_error("cannot make an eventfd");
    }
}

WakeEvent::~WakeEvent() { ::close(fd); }

void WakeEvent::raise() {
    std::uint64_t one = 1;
    ssize_t written = ::write(fd, &one, sizeof one);
    (void)written; // a full counter is raised already
}

bool WakeEvent::waitMs(long long timeoutMs) { return waitNs(timeoutMs * 1000000LL); }

bool WakeEvent::waitNs(long long timeoutNs) {
    const long long endNs = realMonotonicNs() + timeoutNs;
    for (;;) {
        std::uint64_t count = 0;
        // Read before the clock is looked at, so a timeout of 0 still takes a flag already raised.
        if (::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return true;
        }
        long long leftNs = endNs - realMonotonicNs();
        if (leftNs <= 0) {
            return false;
        }
        if (leftNs > 60000000000LL) {
            leftNs = 60000000000LL;
        }
        // What ppoll returns does not matter: after a signal, a timeout or a raise the loop reads
        // again and works out the time left.
        pollfd wait{fd, POLLIN, 0};
        const timespec left{static_cast<time_t>(leftNs / 1000000000LL), static_cast<long>(leftNs % 1000000000LL)};
        ::ppoll(&wait, 1, &left, nullptr);
    }
}

void WakeEvent::clear() {
    std::uint64_t count = 0;
    ssize_t got = ::read(fd, &count, sizeof count);
    (void)got; // nothing to clear
}

} // namespace korvanegw
