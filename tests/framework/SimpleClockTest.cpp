// The period clock in virtual monotonic time: time moves only when a test
// moves it, so no test sleeps.
#include <gtest/gtest.h>

#include "helpers/SimpleClock.h"
#include "reference-host/VirtualClock.h"

namespace {

namespace vclock = refhost::virtualclock;
using zohelpers::SimpleClock;

// Nanoseconds in a millisecond; the virtual clock is set in nanoseconds, while SimpleClock's
// periods and readings here are milliseconds.
constexpr long long MS = 1000000LL;

// Each test gets a fresh fixture, so the virtual time is switched on and put back to the same
// start before a test builds its clock.
class SimpleClockTest : public ::testing::Test {
protected:
    SimpleClockTest() {
        vclock::enable();
        // The quarter millisecond keeps the start off a whole millisecond, so results that hold
        // only at exact boundaries would show.
        vclock::setNs(5000LL * 1000 * MS + 250000); // 5000 s + 0.25 ms
    }
};

TEST_F(SimpleClockTest, PeriodBoundaryIsExclusive) {
    SimpleClock clock(5000);
    EXPECT_EQ(clock.getPeriod(), 5000);
    struct Step {
        long long atMs;
        bool elapsed;
    };
    // Offsets count from construction, not from the previous step. 5000 is not yet over and 5001
    // is, so the comparison with the period is strict.
    const Step steps[] = {{0, false}, {1, false}, {4999, false}, {5000, false}, {5001, true}, {9000, true}};
    long long nowMs = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        vclock::advanceMs(step.atMs - nowMs);
        nowMs = step.atMs;
        EXPECT_EQ(clock.getElapsedTime(), step.atMs);
        // Not clamped at zero: at 9000 ms the remaining time is -4000.
        EXPECT_EQ(clock.getRemainingTime(), 5000 - step.atMs);
        EXPECT_EQ(clock.timeElapsed(), step.elapsed);
    }
    clock.reset();
    EXPECT_EQ(clock.getElapsedTime(), 0);
    EXPECT_EQ(clock.getRemainingTime(), 5000);
    EXPECT_FALSE(clock.timeElapsed());
}

TEST_F(SimpleClockTest, ZeroAndNegativePeriodsAreAlwaysOver) {
    for (long long period : {0LL, -1LL, -5000LL}) {
        SCOPED_TRACE(period);
        SimpleClock clock(period);
        // No time has passed yet, so a plain "elapsed > period" would give 0 > 0, false, for the
        // zero period; it has to count as over all the same.
        EXPECT_TRUE(clock.timeElapsed());
        clock.reset();
        EXPECT_TRUE(clock.timeElapsed());
        vclock::advanceMs(7);
        EXPECT_TRUE(clock.timeElapsed());
        EXPECT_EQ(clock.getRemainingTime(), period - 7);
    }
}

TEST_F(SimpleClockTest, UpdatePeriodKeepsTheStart) {
    SimpleClock clock(5000);
    vclock::advanceMs(3000);
    EXPECT_FALSE(clock.timeElapsed());
    // 3000 ms have already run, so the shorter period is over at once, and the longer one below
    // makes the same clock unfinished again with 10000 - 3000 = 7000 left.
    clock.updatePeriod(2000);
    EXPECT_EQ(clock.getPeriod(), 2000);
    EXPECT_EQ(clock.getElapsedTime(), 3000);
    EXPECT_TRUE(clock.timeElapsed());
    clock.updatePeriod(10000);
    EXPECT_FALSE(clock.timeElapsed());
    EXPECT_EQ(clock.getRemainingTime(), 7000);
}

TEST_F(SimpleClockTest, EachInstantIsTruncatedOnItsOwn) {
    // The start truncates to 1999 ms and the later instant to 2000 ms, so 1 ms is reported though
    // 0.2 ms passed. Subtracting first and truncating afterwards would give 0.
    vclock::setNs(1999900000LL); // 1.9999 s
    SimpleClock clock(1);
    vclock::setNs(2000100000LL); // 2.0001 s: 0.2 ms later, across a boundary
    EXPECT_EQ(clock.getElapsedTime(), 1);
    EXPECT_FALSE(clock.timeElapsed());

    clock.reset();
    // 2000100000 + 899999 = 2000999999 ns, which still truncates to 2000 ms; one nanosecond more
    // would reach 2001.
    vclock::advanceNs(899999); // 2.0009999 s: still inside the same millisecond
    EXPECT_EQ(clock.getElapsedTime(), 0);
    EXPECT_EQ(clock.getRemainingTime(), 1);
}

TEST_F(SimpleClockTest, StartsWithConstruction) {
    // Time that passed before the clock existed must not count towards its period.
    vclock::advanceMs(123456);
    SimpleClock clock(100);
    EXPECT_EQ(clock.getElapsedTime(), 0);
    vclock::advanceMs(101);
    EXPECT_TRUE(clock.timeElapsed());
}

} // namespace
