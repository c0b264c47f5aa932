// A program that links the reference host keeps the real clock until it
// turns virtual time on; its own suite, so that no other test has done so.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "reference-host/VirtualClock.h"

namespace {

namespace vclock = refhost::virtualclock;
using std::chrono::steady_clock;

steady_clock::duration acrossSleep(std::chrono::milliseconds pause) {
    const steady_clock::time_point start = steady_clock::now();
    std::this_thread::sleep_for(pause);
    return steady_clock::now() - start;
}

long long monotonicNs() {
    timespec now = {};
    EXPECT_EQ(0, clock_gettime(CLOCK_MONOTONIC, &now));
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

TEST(HostClock, RealUntilVirtualTimeIsTurnedOn) {
    const std::chrono::milliseconds pause(20);
    ASSERT_FALSE(vclock::enabled());
    EXPECT_GE(acrossSleep(pause), pause);
    const long long before = monotonicNs();
    std::this_thread::sleep_for(pause);
    EXPECT_GE(monotonicNs() - before, 20000000LL);
    EXPECT_NE(vclock::nowNs(), before); // the real clock, not the virtual one

    // Virtual time picks up where the real one is, so the test's own timing stays sane.
    vclock::setNs(monotonicNs());
    vclock::enable();
    EXPECT_TRUE(vclock::enabled());
    EXPECT_EQ(acrossSleep(pause), steady_clock::duration::zero());
    EXPECT_EQ(monotonicNs(), vclock::nowNs());
    vclock::advanceMs(7);
    EXPECT_EQ(monotonicNs(), vclock::nowNs());
}

// A live host: the plug-in on virtual time, the network thread on the real clock.
TEST(HostClock, AThreadThatAsksKeepsRealTime) {
    vclock::enable();
    vclock::setNs(1);
    timespec kernel = {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &kernel);
    const long long before = static_cast<long long>(kernel.tv_sec) * 1000000000LL + kernel.tv_nsec;
    long long seenOnRealThread = 0;
    std::thread network([&] {
        vclock::realTimeOnThisThread();
        seenOnRealThread = monotonicNs();
    });
    network.join();
    EXPECT_GE(seenOnRealThread, before);
    EXPECT_EQ(monotonicNs(), 1); // every other thread still sees virtual time
    // The host's own deadlines read the real clock on a virtual thread too.
    const long long real = vclock::realNs();
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &kernel);
    EXPECT_GE(real, seenOnRealThread);
    EXPECT_LE(real, static_cast<long long>(kernel.tv_sec) * 1000000000LL + kernel.tv_nsec);
}

} // namespace
