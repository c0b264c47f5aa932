/*
 * Carries a wake-up between threads through a non-blocking eventfd counter: raise adds one, and
 * the read in waitMs resets it to zero, so several raises before a wait count as one.
 */
#include "gateway/WakeEvent.h"

#include <cerrno>
#include <cstdint>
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

bool WakeEvent::waitMs(long long timeoutMs) {
    const long long endNs = realMonotonicNs() + timeoutMs * 1000000LL;
    for (;;) {
        std::uint64_t count = 0;
        if (::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return true;
        }
        // Rounded up, so that a last fraction of a millisecond still sleeps 1 ms instead of ending
        // the wait early. Each pass reads the counter again, which also covers a poll cut short by
        // a signal or by the 60-second cap.
        long long leftMs = (endNs - realMonotonicNs() + 999999) / 1000000;
        if (leftMs <= 0) {
            return false;
        }
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(leftMs > 60000 ? 60000 : leftMs));
    }
}

} // namespace korvanegw
