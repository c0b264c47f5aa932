/*
 * Fixes what one mapper cycle reads and writes under each mode, and in which order. Most tests
 * follow one path: set variables on a fresh MapperHost, create the logic, run a cycle, then look
 * at outputs or at the exception. Unreadable variables serve as probes, since touching one makes
 * the cycle throw. An injected fault in each host call in turn exposes the order of the writes,
 * and the last test looks at construction alone.
 */
#include <climits>

#include <gtest/gtest.h>

#include "MapperHost.h"
#include "tests/support/host/FaultInjector.h"
#include "zobase/src/Exception.h"

using mappertest::MapperHost;
using mappertest::messageEndsWith;

namespace {

struct ValueCase {
    const char* name;
    int valueMode;
    int expected;
};

// Mode 0 gives 40 - 3 = 37. Modes 2 and -1 leave the present 500 in place, so modes other than 0
// and 1 are expected to hold rather than fail.
TEST(MapperModes, ValueModesWithoutSmoothing) {
    // input 40, calibration -3, manual 77, present output 500
    const ValueCase cases[] = {
        {"follow input plus calibration", 0, 37},
        {"manual value", 1, 77},
        {"hold in mode 2", 2, 500},
        {"hold in mode -1", -1, 500},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host per case, because the write counts below start from zero.
        MapperHost host;
        host.put("input.t.value", 40);
        host.put("setting.t.calib.value", -3);
        host.put("setting.t.manual.value", 77);
        host.put("output.t.value", 500);
        host.put("setting.t.value.mode", c.valueMode);
        auto logic = host.create();
        logic->callLogic();
        EXPECT_EQ(c.expected, host.output());
        // The second cycle shows that the result does not build on itself: calibration is added to
        // the input again and gives 37, not 37 - 3 = 34.
        logic->callLogic();
        EXPECT_EQ(c.expected, host.output());
        // Both outputs are written in every cycle, even when nothing changes.
        EXPECT_EQ(2u, host.var("output.t.value").writes().size());
        // Host writes are not counted: the output was put to 500 beforehand, yet two cycles leave
        // exactly two entries.
        EXPECT_EQ(2u, host.var("output.t.err").writes().size());
    }
}

struct ErrorCase {
    const char* name;
    int errorMode;
    int expected;
};

// Unlike the value, the error code is not held in modes 2 and -1: both write the fixed code 8,
// whatever the input and manual codes are.
TEST(MapperModes, ErrorModes) {
    const ErrorCase cases[] = {
        {"pass the input's code on", 0, 3},
        {"manual code", 1, 6},
        {"fixed code in mode 2", 2, 8},
        {"fixed code in mode -1", -1, 8},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        MapperHost host;
        host.put("input.t.err", 3);
        host.put("setting.t.manual.err", 6);
        host.put("setting.t.err.mode", c.errorMode);
        auto logic = host.create();
        logic->callLogic();
        EXPECT_EQ(c.expected, host.outputError());
        ASSERT_EQ(1u, host.var("output.t.err").writes().size());
        // Written as an int, whatever the mode.
        EXPECT_EQ(std::vector<int>{c.expected}, mappertest::ints(host.var("output.t.err").writes()));
    }
}

// A variable that cannot be read (not readable, or a string where getAsInt
// wants an int) makes a cycle throw if the mapper touches it.
TEST(MapperModes, InputsAreReadOnlyWhereTheModeNeedsThem) {
    {
        // These two blocks prove the probes first. If an unreadable or wrongly typed variable did
        // not throw when read, the EXPECT_NO_THROW checks further down would show nothing.
        SCOPED_TRACE("the probe works: an unreadable input error fails error mode 0");
        MapperHost host;
        host.setReadable("input.t.err", false);
        auto logic = host.create();
        try {
            logic->callLogic();
            ADD_FAILURE() << "no exception";
        } catch (const zobase::IsNotReadableException& error) {
            EXPECT_TRUE(messageEndsWith(error, "Variable room1/input.t.err is not readable"));
        }
    }
    {
        SCOPED_TRACE("the probe works: a string input value fails value mode 0");
        MapperHost host;
        // The text "21" looks like a number but is not converted; reading it as an int is a type
        // error.
        host.putText("input.t.value", "21");
        auto logic = host.create();
        try {
            logic->callLogic();
            ADD_FAILURE() << "no exception";
        } catch (const zobase::BadVariableTypeException& error) {
            EXPECT_TRUE(messageEndsWith(
                error, "Variable is initialized by zo-type id 4 but called get operation with 0 type"));
        }
    }
    for (int errorMode : {1, 2, -1}) {
        SCOPED_TRACE("error mode " + std::to_string(errorMode) + " does not read input.t.err");
        MapperHost host;
        host.setReadable("input.t.err", false);
        host.put("setting.t.err.mode", errorMode);
        auto logic = host.create();
        EXPECT_NO_THROW(logic->callLogic());
    }
    for (int valueMode : {1, 2, -1}) {
        // Runs both probes for each mode, so neither a readability check nor a type conversion of
        // the input may take place.
        for (bool unreadable : {true, false}) {
            SCOPED_TRACE("value mode " + std::to_string(valueMode) + " does not read input.t.value");
            MapperHost host;
            if (unreadable) {
                host.setReadable("input.t.value", false);
            } else {
                host.putText("input.t.value", "21");
            }
            host.put("setting.t.value.mode", valueMode);
            auto logic = host.create();
            EXPECT_NO_THROW(logic->callLogic());
        }
    }
    {
        SCOPED_TRACE("smoothing before the period is over does not read input.t.value");
        MapperHost host;
        // The first cycle comes before the smoothing period is over and must not touch the input.
        // After 5001 ms the same logic does read it and throws, which shows that the waiting
        // period was the reason for the first result.
        host.put("setting.t.smooth", 1);
        host.setReadable("input.t.value", false);
        auto logic = host.create();
        EXPECT_NO_THROW(logic->callLogic());
        mappertest::advanceMs(5001);
        EXPECT_THROW(logic->callLogic(), zobase::IsNotReadableException);
    }
}

// Modes 2 and 2 need neither the manual values nor the calibration for their result, yet the cycle
// must read them. An unreadable setting therefore shows up at once and not when someone switches
// the mode.
TEST(MapperModes, EveryOtherSettingIsReadInEveryCycle) {
    const char* const alwaysRead[] = {
        "setting.t.value.mode",   "setting.t.err.mode", "setting.t.smooth",      "setting.t.manual.err",
        "setting.t.manual.value", "output.t.value",     "setting.t.calib.value", "output.t.err"};
    for (const char* key : alwaysRead) {
        SCOPED_TRACE(key);
        MapperHost host;
        host.put("setting.t.value.mode", 2);
        host.put("setting.t.err.mode", 2);
        host.setReadable(key, false);
        // Outside the expectation, so construction must accept an unreadable variable; the failure
        // belongs to the cycle.
        auto logic = host.create();
        EXPECT_THROW(logic->callLogic(), zobase::IsNotReadableException);
    }
}

TEST(MapperModes, ReadsUseTheLow32BitsExceptSmoothing) {
    MapperHost host;
    // Low 32 bits 1: manual value mode.
    host.putWide("setting.t.value.mode", (1LL << 32) + 1);
    // (5 << 32) + 42 does not fit an int; its low 32 bits are 42, which is the output expected
    // below.
    host.putWide("setting.t.manual.value", (5LL << 32) + 42);
    host.putWide("setting.t.err.mode", (1LL << 32) + 1);
    host.putWide("setting.t.manual.err", (7LL << 32) + 4);
    auto logic = host.create();
    logic->callLogic();
    EXPECT_EQ(42, host.output());
    EXPECT_EQ(4, host.outputError());

    // Low 32 bits 0 but the whole value non-zero: smoothing is on.
    MapperHost smoothed;
    // Cut to 32 bits this would be 0, smoothing would be off and the output would be 90 in the
    // first cycle. It stays 0 until the period has passed, so the whole value decides.
    smoothed.putWide("setting.t.smooth", 1LL << 32);
    smoothed.put("input.t.value", 90);
    auto smoothingLogic = smoothed.create();
    smoothingLogic->callLogic();
    EXPECT_EQ(0, smoothed.output()) << "smoothing waits for its period";
    mappertest::advanceMs(5001);
    smoothingLogic->callLogic();
    EXPECT_EQ(90, smoothed.output());
}

// Sums past either end are clamped: INT_MAX + 10 stays INT_MAX and does not wrap to a negative
// number. INT_MAX + INT_MIN = -1 shows that extreme operands alone do not trigger the clamp.
TEST(MapperModes, CalibratedValueSaturatesAtTheIntRange) {
    struct Case {
        int calibration;
        int input;
        int expected;
    };
    const Case cases[] = {
        {INT_MAX, 10, INT_MAX},
        {10, INT_MAX, INT_MAX},
        {INT_MIN, -10, INT_MIN},
        {INT_MAX, INT_MIN, -1},
        {-5, 3, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.calibration) + " + " + std::to_string(c.input));
        MapperHost host;
        host.put("setting.t.calib.value", c.calibration);
        host.put("input.t.value", c.input);
        auto logic = host.create();
        logic->callLogic();
        EXPECT_EQ(c.expected, host.output());
    }
}

// Fails each host call of one cycle in turn: the error code must be written
// whenever the value is, and once without it.
TEST(MapperModes, ErrorCodeIsWrittenBeforeTheValue) {
    bool errorWithoutValue = false;
    // Each round repeats the same cycle on a fresh host with the fault one call later. Once the
    // number exceeds the calls a cycle makes, nothing fails and the loop ends; 20 merely bounds
    // it.
    for (unsigned long failing = 1; failing < 20; ++failing) {
        SCOPED_TRACE("failing host call " + std::to_string(failing));
        MapperHost host;
        host.put("input.t.value", 30);
        host.put("input.t.err", 2);
        auto logic = host.create();
        // Counting restarts after setup and construction, so that call 1 is the first host call of
        // the cycle itself.
        host.manager.faults().resetCount();
        host.manager.faults().failAt(failing);
        bool failed = false;
        try {
            logic->callLogic();
        } catch (const testhost::InjectedFault&) {
            failed = true;
        }
        // Disarmed before the checks, so that a fault not yet reached cannot strike the calls the
        // test makes from here on.
        host.manager.faults().disarm();
        // A fault can leave the store locked; it is released only if still held.
        if (host.manager.store().isLocked()) {
            host.manager.store().unlock();
        }
        const bool errorWritten = !host.var("output.t.err").writes().empty();
        const bool valueWritten = !host.var("output.t.value").writes().empty();
        // The value may not appear without its code. The reverse is allowed, since it is what a
        // failure between the two writes leaves behind.
        EXPECT_FALSE(valueWritten && !errorWritten);
        if (errorWritten && !valueWritten) {
            errorWithoutValue = true;
            // What the cycle did before the failure stays done.
            EXPECT_EQ(2, host.outputError());
            EXPECT_EQ(0, host.output());
        }
        if (!failed) {
            EXPECT_EQ(30, host.output());
            break;
        }
    }
    // Without this, the rule above could hold merely because no fault ever fell between the two
    // writes.
    EXPECT_TRUE(errorWithoutValue);
}

// Two logics in the same state, one on its first cycle and one that has
// already completed a cycle, must act alike.
TEST(MapperModes, FirstCallChangesNothing) {
    MapperHost fresh;
    MapperHost seasoned;
    auto freshLogic = fresh.create();
    auto seasonedLogic = seasoned.create();
    // A hold cycle touches neither flags nor clock.
    seasoned.put("setting.t.value.mode", 2);
    seasonedLogic->callLogic();
    // The hold cycle has written both outputs; clearing them leaves just the writes of the steps
    // below to compare.
    seasoned.var("output.t.value").clearWrites();
    seasoned.var("output.t.err").clearWrites();

    // Inputs for one cycle, and the milliseconds that pass before it.
    struct Step {
        int valueMode;
        int smoothing;
        int input;
        int inputError;
        long long advance;
    };
    // The steps go through smoothing, a switch to direct output with a new error code, manual
    // mode, and back to smoothing. Manual mode leaves the output at the manual value 0, so the
    // last step has to go from 0 to its target 80.
    const Step steps[] = {
        {0, 1, 120, 0, 5001}, {0, 1, 150, 0, 5001}, {0, 0, 60, 4, 0}, {1, 0, 60, 4, 0}, {0, 1, 80, 4, 5001},
    };
    for (const Step& step : steps) {
        for (MapperHost* host : {&fresh, &seasoned}) {
            host->put("setting.t.value.mode", step.valueMode);
            host->put("setting.t.smooth", step.smoothing);
            host->put("input.t.value", step.input);
            host->put("input.t.err", step.inputError);
        }
        // Moved once for both hosts, as they share the clock.
        mappertest::advanceMs(step.advance);
        freshLogic->callLogic();
        seasonedLogic->callLogic();
    }
    // Comparing all writes, not just the final outputs, also catches a difference that later steps
    // would cover up.
    EXPECT_EQ(mappertest::ints(fresh.var("output.t.value").writes()),
              mappertest::ints(seasoned.var("output.t.value").writes()));
    EXPECT_EQ(mappertest::ints(fresh.var("output.t.err").writes()),
              mappertest::ints(seasoned.var("output.t.err").writes()));
    // Rules out that both logics agree on a wrong result.
    EXPECT_EQ(80, fresh.output());
}

TEST(MapperConstruction, MissingVariableFailsWithTheFirstKeyInBindingOrder) {
    {
        // A single missing key gives the plain form of the message, with key, logic and instance.
        MapperHost host(mappertest::Settings{}, {"input.t.err"});
        try {
            host.create();
            ADD_FAILURE() << "no exception";
        } catch (const zobase::VariableNotFoundException& error) {
            EXPECT_TRUE(messageEndsWith(error,
                                        "Unable to find instance variable with key = "
                                        "input.t.err in logic mapper (instance: room1)"));
        }
    }
    {
        // Variables are bound before the settings are read.
        MapperHost host(mappertest::Settings{{"smooth.delta", "x"}}, {"setting.t.smooth", "output.t.err"});
        // Three faults compete: two missing variables and a delta that is not a number. The
        // message names output.t.err, so that key is bound before setting.t.smooth, and the bad
        // setting is not reached. Changing the binding order in the constructor changes which
        // fault is reported.
        try {
            host.create();
            ADD_FAILURE() << "no exception";
        } catch (const zobase::VariableNotFoundException& error) {
            EXPECT_TRUE(messageEndsWith(error,
                                        "Unable to find instance variable with key = "
                                        "output.t.err in logic mapper (instance: room1)"));
        }
    }
}

} // namespace
