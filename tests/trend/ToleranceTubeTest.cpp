// The tube around a reference trace at its boundaries: value tolerance
// absolute and relative, time tolerance early and late, the ends of the
// reference, and exact equality when nothing is tolerated.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulator/report/ToleranceTube.h"

namespace {

using korvanesim::Tolerance;
using korvanesim::ToleranceTube;
using korvanesim::TubeVerdict;

// One-second samples from 0 s; the compared trace fed in lockstep with the
// reference, as a diff does. "." inside, "x" outside, one per compared sample.
std::string verdicts(const std::vector<long long>& reference, const std::vector<long long>& compared,
                     const Tolerance& tolerance, std::vector<TubeVerdict>* all = nullptr) {
    ToleranceTube tube(tolerance);
    std::string out;
    TubeVerdict v;
    auto drain = [&] {
        while (tube.verdict(v)) {
            out += v.inside ? '.' : 'x';
            if (all) {
                all->push_back(v);
            }
        }
    };
    for (std::size_t i = 0; i < std::max(reference.size(), compared.size()); ++i) {
        if (i < reference.size()) {
            tube.reference(static_cast<long long>(i) * 1000, reference[i]);
        }
        if (i < compared.size()) {
            tube.compared(static_cast<long long>(i) * 1000, compared[i]);
        }
        drain();
    }
    tube.endReference();
    drain();
    return out;
}

Tolerance tol(double absolute, double relative, long long timeMs) {
    Tolerance t;
    t.absolute = absolute;
    t.relative = relative;
    t.timeMs = timeMs;
    return t;
}

TEST(ToleranceTubeTest, HoldsAtItsBoundaries) {
    const std::vector<long long> step = {0, 0, 0, 10, 10, 10};
    const struct {
        const char* what;
        std::vector<long long> reference;
        std::vector<long long> compared;
        Tolerance tolerance;
        const char* verdicts;
    } cases[] = {
        {"exact, equal", step, step, tol(0, 0, 0), "......"},
        {"exact, one cycle off by one", step, {0, 0, 0, 10, 11, 10}, tol(0, 0, 0), "....x."},
        {"absolute: a difference of exactly the tolerance is inside",
         {200, 200},
         {201, 202},
         tol(1, 0, 0),
         ".x"},
        {"absolute below one still refuses a whole step", {200, 200}, {200, 201}, tol(0.99, 0, 0), ".x"},
        {"relative: 1 % of 200 is 2", {200, 200, -200}, {202, 203, -198}, tol(0, 0.01, 0), ".x."},
        {"the larger of absolute and relative", {200, 5}, {203, 8}, tol(3, 0.01, 0), ".."},
        {"exact in time: a step one cycle late is out", step, {0, 0, 0, 0, 10, 10}, tol(0, 0, 0), "...x.."},
        {"one cycle late within a second", step, {0, 0, 0, 0, 10, 10}, tol(0, 0, 1000), "......"},
        {"two cycles late, a second: the end of a span is open",
         step,
         {0, 0, 0, 0, 0, 10},
         tol(0, 0, 1000),
         "....x."},
        {"one cycle early within a second", step, {0, 0, 10, 10, 10, 10}, tol(0, 0, 1000), "......"},
        {"two cycles early, a second: out", step, {0, 10, 10, 10, 10, 10}, tol(0, 0, 1000), ".x...."},
        {"two cycles late within a second and a millisecond",
         step,
         {0, 0, 0, 0, 0, 10},
         tol(0, 0, 1001),
         "......"},
        {"a step half-way through the tube's values is inside it",
         step,
         {0, 0, 0, 5, 10, 10},
         tol(0, 0, 1000),
         "......"},
        {"values and times together", step, {1, 1, 1, 1, 11, 11}, tol(1, 0, 1000), "......"},
        {"a one-cycle spike is inside a tube a cycle wide",
         {0, 0, 9, 0, 0},
         {0, 0, 0, 0, 0},
         tol(0, 0, 1000),
         "....."},
        {"past the reference's end by the time tolerance and beyond",
         {3, 3},
         {3, 3, 3, 3},
         tol(0, 0, 1000),
         "...x"},
        {"past the reference's end, exact", {3, 3}, {3, 3, 3}, tol(0, 0, 0), "..x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdicts(c.reference, c.compared, c.tolerance), c.verdicts) << c.what;
    }
}

// What a report needs of the first sample out: the reference's value then
// and how far out it is.
TEST(ToleranceTubeTest, SaysWhatTheReferenceHeldAndHowFarOut) {
    std::vector<TubeVerdict> all;
    EXPECT_EQ(verdicts({200, 200, 210, 210}, {200, 204, 220, 211}, tol(2, 0, 0), &all), ".xx.");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].timeMs, 1000);
    EXPECT_EQ(all[1].value, 204);
    EXPECT_EQ(*all[1].reference, 200);
    EXPECT_DOUBLE_EQ(all[1].distance, 2);
    EXPECT_EQ(*all[2].reference, 210);
    EXPECT_DOUBLE_EQ(all[2].distance, 8);
    EXPECT_DOUBLE_EQ(all[3].distance, 0);

    all.clear();
    EXPECT_EQ(verdicts({7}, {7, 9}, tol(0, 0, 0), &all), ".x");
    EXPECT_EQ(*all[1].reference, 7); // held past the end, though out of the tube
}

// Memory holds only the samples within the time tolerance, however long the run.
TEST(ToleranceTubeTest, JudgesAsTheTracesGo) {
    ToleranceTube tube(tol(0, 0, 5000));
    TubeVerdict v;
    long long judged = 0;
    for (long long i = 0; i < 100000; ++i) {
        tube.reference(i * 1000, i % 17);
        tube.compared(i * 1000, i % 17);
        while (tube.verdict(v)) {
            ASSERT_TRUE(v.inside) << v.timeMs;
            ++judged;
        }
        ASSERT_GE(judged, i - 6);
    }
}

} // namespace
