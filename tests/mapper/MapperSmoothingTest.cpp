/*
 * Drives the mapper cycle by cycle in virtual time and checks when its smoothed output moves and
 * how far. A plain step moves the output by the delta toward the target, which is input plus
 * calibration, once more than a period has passed. The first step, and the next one after manual
 * mode or an error code change, is flagged and goes straight to the target if the delta is
 * positive. Fixture tests set variables, call start or settleAt, then advance the clock and run
 * cycles; the plain tests at the end build a new host for each case.
 */
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "MapperHost.h"
#include "zobase/src/Exception.h"

using mappertest::advanceMs;
using mappertest::MapperHost;

namespace {

// One millisecond more than the default of 5 s, because the elapsed time has to exceed the period,
// not just reach it.
const long long PERIOD_OVER_MS = 5001;

// Value mode 0 with smoothing on, error mode 0, calibration 0.
class Smoothing : public ::testing::Test {
protected:
    explicit Smoothing(const std::map<std::string, std::string>& settings = {}) : host(settings) {
        host.put("setting.t.smooth", 1);
    }

    // Creation starts the period clock, not the first cycle: settleAt advances the time right
    // after this call, and its very first cycle already steps.
    void start() { logic = host.create(); }
    int cycle() {
        logic->callLogic();
        return host.output();
    }
    int stepAfter(long long ms) {
        advanceMs(ms);
        return cycle();
    }
    // First step lands on the target, which leaves no flag set.
    void settleAt(int value) {
        // The input must be in place before the first cycle. This helper calls start itself, so a
        // test uses one or the other. A failed assert returns from the helper only; the calling
        // test goes on.
        host.put("input.t.value", value);
        start();
        ASSERT_EQ(value, stepAfter(PERIOD_OVER_MS));
    }

    MapperHost host;
    boost::shared_ptr<korvane::Logic> logic;
};

TEST_F(Smoothing, FirstStepJumpsToTheTargetAfterTheFirstPeriod) {
    host.put("output.t.value", -40);
    host.put("input.t.value", 180);
    host.put("setting.t.calib.value", 20);
    start();
    EXPECT_EQ(-40, cycle());
    EXPECT_EQ(-40, stepAfter(5000)) << "exactly one period is not yet over";
    EXPECT_EQ(200, stepAfter(1));
}

TEST_F(Smoothing, StepsTowardTheTargetOncePerPeriod) {
    settleAt(200);
    host.put("input.t.value", 212);
    EXPECT_EQ(200, cycle());
    EXPECT_EQ(205, stepAfter(PERIOD_OVER_MS));
    // Cycles in between rewrite the present value.
    host.var("output.t.value").clearWrites();
    EXPECT_EQ(205, stepAfter(2500));
    EXPECT_EQ(205, stepAfter(2500));
    EXPECT_EQ((std::vector<int>{205, 205}), mappertest::ints(host.var("output.t.value").writes()));
    // The step restarted the clock: the next one is due a full period after it.
    EXPECT_EQ(210, stepAfter(1));
    EXPECT_EQ(212, stepAfter(PERIOD_OVER_MS));
    EXPECT_EQ(212, stepAfter(PERIOD_OVER_MS));

    host.put("input.t.value", 195);
    EXPECT_EQ(207, stepAfter(PERIOD_OVER_MS));
}

TEST_F(Smoothing, TargetWithinReachIsReachedInOneStep) {
    settleAt(200);
    host.put("input.t.value", 203);
    EXPECT_EQ(203, stepAfter(PERIOD_OVER_MS));
}

TEST_F(Smoothing, ManualModeMakesTheNextStepJump) {
    settleAt(200);
    host.put("input.t.value", 300);
    // A plain step of 5 proves that settling left no flag, so the jump to 300 below can come only
    // from manual mode.
    EXPECT_EQ(205, stepAfter(PERIOD_OVER_MS));

    host.put("setting.t.value.mode", 1);
    host.put("setting.t.manual.value", 100);
    EXPECT_EQ(100, cycle());
    host.put("setting.t.value.mode", 0);
    EXPECT_EQ(100, cycle()) << "period not over since the last step";
    EXPECT_EQ(300, stepAfter(PERIOD_OVER_MS));
    host.put("input.t.value", 320);
    EXPECT_EQ(305, stepAfter(PERIOD_OVER_MS));
}

TEST_F(Smoothing, ErrorCodeChangeMakesTheNextStepJump) {
    settleAt(200);
    host.put("input.t.value", 300);
    // The input code 3 differs from the published 0, which sets the flag. This cycle publishes 3,
    // so only a remembered flag explains the later jump to 300 instead of a step to 205.
    host.put("input.t.err", 3);
    EXPECT_EQ(200, cycle());
    EXPECT_EQ(3, host.outputError());
    // The change is remembered although output and input codes now agree.
    EXPECT_EQ(300, stepAfter(PERIOD_OVER_MS));
    host.put("input.t.value", 400);
    EXPECT_EQ(305, stepAfter(PERIOD_OVER_MS));
}

TEST_F(Smoothing, ErrorCodeChangeInAnotherValueModeIsRemembered) {
    settleAt(200);
    host.put("setting.t.value.mode", 2);
    host.put("setting.t.err.mode", 2); // publishes 8 instead of 0
    // Value mode 2 leaves the output at 200, but the published code goes from 0 to 8 in this
    // cycle. If that change were missed here, the test could no longer count on 260 instead of 205
    // after the return to mode 0.
    EXPECT_EQ(200, cycle());
    host.put("setting.t.value.mode", 0);
    host.put("input.t.value", 260);
    // The clock kept running while smoothing was not used: the step comes at once.
    advanceMs(2 * PERIOD_OVER_MS);
    EXPECT_EQ(260, cycle());
}

TEST_F(Smoothing, FlagSurvivesACycleThatFailsLater) {
    settleAt(200);
    host.put("input.t.err", 5);
    // Text in an integer variable makes the value read throw, after the code change has already
    // been noticed.
    host.putText("input.t.value", "250");
    advanceMs(PERIOD_OVER_MS);
    EXPECT_THROW(logic->callLogic(), zobase::BadVariableTypeException);
    EXPECT_EQ(0, host.outputError()) << "the failing read comes before both writes";
    // The code goes back, so this cycle sees no change of its own.
    host.put("input.t.err", 0);
    host.put("input.t.value", 250);
    // No time passes after the failed cycle, so a step here also shows that the failure did not
    // restart the period clock.
    EXPECT_EQ(250, cycle()) << "the change seen by the failed cycle still counts";
}

class SmoothingWithDelta : public Smoothing {
protected:
    SmoothingWithDelta() : Smoothing(mappertest::Settings{{"smooth.delta", "-3"}}) {}
};

TEST_F(SmoothingWithDelta, NegativeDeltaStepsAwayFromTheTarget) {
    // settleAt does not fit this delta: it asserts that the first step lands on the target, but
    // here that step gives 100 - 3 = 97.
    host.put("input.t.value", 100);
    start();
    EXPECT_EQ(97, stepAfter(PERIOD_OVER_MS)) << "a flagged step gives target + delta";
    EXPECT_EQ(94, stepAfter(PERIOD_OVER_MS)) << "below the target: further down";
    host.put("input.t.value", 50);
    EXPECT_EQ(97, stepAfter(PERIOD_OVER_MS)) << "above the target: further up";
    host.put("input.t.value", 97);
    EXPECT_EQ(94, stepAfter(PERIOD_OVER_MS)) << "on the target: downward";
}

class SmoothingWithZeroDelta : public Smoothing {
protected:
    SmoothingWithZeroDelta() : Smoothing(mappertest::Settings{{"smooth.delta", "0"}}) {}
};

TEST_F(SmoothingWithZeroDelta, OnlyFlaggedStepsMove) {
    host.put("input.t.value", 100);
    start();
    EXPECT_EQ(100, stepAfter(PERIOD_OVER_MS));
    host.put("input.t.value", 140);
    EXPECT_EQ(100, stepAfter(PERIOD_OVER_MS));
    host.put("input.t.err", 1);
    EXPECT_EQ(100, cycle());
    EXPECT_EQ(140, stepAfter(PERIOD_OVER_MS));
}

TEST(SmoothingPeriod, ZeroOrNegativePeriodStepsInEveryCycle) {
    for (const char* period : {"0", "-1", "-2147483648"}) {
        SCOPED_TRACE(period);
        MapperHost host(mappertest::Settings{{"smooth.period", period}});
        host.put("setting.t.smooth", 1);
        host.put("input.t.value", 100);
        auto logic = host.create();
        // The clock is never advanced in this loop, so a step in each cycle shows that such
        // periods need no waiting.
        logic->callLogic();
        EXPECT_EQ(100, host.output());
        host.put("input.t.value", 120);
        logic->callLogic();
        EXPECT_EQ(105, host.output());
        logic->callLogic();
        EXPECT_EQ(110, host.output());
    }
}

// The first step falls one millisecond after the period.
TEST(SmoothingPeriod, PeriodInSecondsBecomesMilliseconds) {
    struct Case {
        const char* setting;
        long long periodMs;
    };
    const Case cases[] = {
        {nullptr, 5000},
        {"2", 2000},
        {"+1", 1000},
        // Computed in 64 bits: a 32-bit product would wrap to a negative period.
        {"3000000", 3000000000LL},
        {"2147483647", 2147483647000LL},
    };
    // From a clock at zero the longest period still fits a 32-bit time_t.
    const long long savedNs = refhost::virtualclock::nowNs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        // Without this reset the last case would begin after about 3000008 s and run past
        // 2147483647 s. It comes before the host is created because the period counts from
        // creation.
        refhost::virtualclock::setNs(0);
        std::map<std::string, std::string> settings;
        if (c.setting) {
            settings["smooth.period"] = c.setting;
        }
        MapperHost host(settings);
        host.put("setting.t.smooth", 1);
        host.put("input.t.value", 70);
        auto logic = host.create();
        logic->callLogic();
        EXPECT_EQ(0, host.output());
        advanceMs(c.periodMs);
        logic->callLogic();
        EXPECT_EQ(0, host.output());
        advanceMs(1);
        logic->callLogic();
        EXPECT_EQ(70, host.output());
    }
    refhost::virtualclock::setNs(savedNs);
}

TEST(SmoothingSaturation, StepsStayInTheIntRange) {
    struct Case {
        const char* name;
        const char* delta;
        int settled; // first target, reached by the flagged step
        int target;
        int expected;
    };
    // Sums outside the int range are held at its ends. INT_MIN + 2147483647 = -1 still fits, but
    // -1 - 2147483648 is one below the range and gives INT_MIN. Above its target, the most
    // negative delta turns into a step up: 0 + 2147483648 is one too high and gives INT_MAX.
    const Case cases[] = {
        // |B - T| is 2^32 - 1 here.
        {"distance beyond int", "5", INT_MIN, INT_MAX, INT_MIN + 5},
        {"distance beyond int, downward", "5", INT_MAX, INT_MIN, INT_MAX - 5},
        {"full-range delta across the range", "2147483647", INT_MIN, INT_MAX, -1},
        {"away from the target below the range", "-3", INT_MIN, INT_MIN, INT_MIN},
        {"most negative delta", "-2147483648", -1, 1000, INT_MIN},
        {"most negative delta, negated", "-2147483648", 0, -1000, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Period 0 lets both cycles step without touching the clock. The input stays at 0, so
        // calibration alone sets the target and can reach both ends of the range.
        MapperHost host(mappertest::Settings{{"smooth.delta", c.delta}, {"smooth.period", "0"}});
        host.put("setting.t.smooth", 1);
        host.put("setting.t.calib.value", c.settled);
        auto logic = host.create();
        logic->callLogic();
        // A negative delta takes the flagged step off the target; put it back.
        host.put("output.t.value", c.settled);
        host.put("setting.t.calib.value", c.target);
        logic->callLogic();
        EXPECT_EQ(c.expected, host.output());
    }
}

} // namespace
