#include <vector>

#include <gtest/gtest.h>

#include "gateway/CycleScheduler.h"

namespace {

// A clock the test moves: sleeping jumps to the deadline, and each cycle's
// work takes what the test says.
struct FakeTime {
    long long nowNs = 5000000000LL;
    std::vector<long long> sleptUntil;
};

TEST(CycleScheduler, DeadlinesStayOnTheGridAndOverrunsSkipInsteadOfBursting) {
    FakeTime time;
    korvanegw::CycleScheduler scheduler(
        100, [&] { return time.nowNs; },
        [&](long long until) {
            time.sleptUntil.push_back(until);
            time.nowNs = until;
            return true;
        });
    const long long start = time.nowNs;
    const long long MS = 1000000;
    // Work per cycle: short, short, 250 ms (an overrun past two deadlines), short, exactly one period.
    const long long work[] = {3 * MS, 7 * MS, 250 * MS, 1 * MS, 100 * MS, 2 * MS};
    std::vector<long long> starts;
    std::vector<long long> missed;
    for (long long took : work) {
        long long cycleNs = 0;
        ASSERT_TRUE(scheduler.waitForNext(cycleNs));
        starts.push_back(cycleNs - start);
        time.nowNs += took;
        missed.push_back(scheduler.finished());
    }
    // The third cycle ends at 450 ms: 300 and 400 are not run, the next starts at 500.
    EXPECT_EQ((std::vector<long long>{0, 100 * MS, 200 * MS, 500 * MS, 600 * MS, 700 * MS}), starts);
    EXPECT_EQ((std::vector<long long>{0, 0, 2, 0, 0, 0}), missed);
    EXPECT_EQ(6, scheduler.cycles());
    EXPECT_EQ(1, scheduler.overruns());
    EXPECT_EQ(2, scheduler.skipped());
}

TEST(CycleScheduler, ASignalEndsTheWaitWithoutACycle) {
    FakeTime time;
    bool interrupt = true;
    korvanegw::CycleScheduler scheduler(
        1000, [&] { return time.nowNs; },
        [&](long long until) {
            if (interrupt) {
                time.nowNs += 1000; // woken a microsecond later
                return false;
            }
            time.nowNs = until;
            return true;
        });
    long long cycleNs = 0;
    ASSERT_TRUE(scheduler.waitForNext(cycleNs)); // the first cycle starts at once
    scheduler.finished();
    EXPECT_FALSE(scheduler.waitForNext(cycleNs));
    EXPECT_EQ(1, scheduler.cycles());
    interrupt = false;
    ASSERT_TRUE(scheduler.waitForNext(cycleNs));
    EXPECT_EQ(2, scheduler.cycles());
}

} // namespace
