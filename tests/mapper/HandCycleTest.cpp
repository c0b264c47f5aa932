// The benchmarks' hand-written cycles are fair baselines only while they
// compute what the mapper computes: all run side by side on the lean host over
// every mode, a table of inputs and the smoothing settings, cycle by cycle.
// The checked one must also make its checks.
#include <climits>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/none.hpp>
#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include "bench/LeanHost.h"
#include "bench/SameInterfaceBaseline.h"
#include "reference-host/VirtualClock.h"
#include "tests/support/IntVariable.h"
#include "tests/support/MapperConfig.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/Logic.h"

namespace {

using zobase::zologic::LogicConfig;

// Put before each key to form the store name, as in "r/input.t.value"; the hand-written cycles get
// the same prefix and find their variables by it.
const std::string PREFIX = "r/";

// Starting values for one combination; present is what output.t.value holds before the first
// cycle, which matters when a mode holds the output or smoothing approaches a target from it.
struct Inputs {
    int calibration;
    int inputValue;
    int inputError;
    int manualValue;
    int manualError;
    int present;
};

// The period is in seconds, as the mapper's setting expects; the hand-written cycles take
// milliseconds, hence the factor 1000 where they are built.
struct Smoothing {
    int delta;
    int periodS;
};

// One lean host with the mapper's ten variables, set to the same inputs.
class Side {
public:
    // Building the instance calls the lambda, which registers each variable as it is described.
    // This has to come before the puts, since put dereferences what find returns. The error output
    // is not set here and keeps the value it was registered with.
    Side(int valueMode, int errorMode, int smoothing, const Inputs& in) {
        const auto created = [this](const std::string& key) {
            const zobase::VariableInfo info = testsupport::intVariable(PREFIX + key);
            manager.store.registerVariable(info);
            return info;
        };
        declarations = testsupport::mapperInstance("r", created).section.variables;
        put("setting.t.value.mode", valueMode);
        put("setting.t.err.mode", errorMode);
        put("setting.t.smooth", smoothing);
        put("setting.t.calib.value", in.calibration);
        put("input.t.value", in.inputValue);
        put("input.t.err", in.inputError);
        put("setting.t.manual.value", in.manualValue);
        put("setting.t.manual.err", in.manualError);
        put("output.t.value", in.present);
    }
    void put(const std::string& key, int value) {
        manager.store.find(PREFIX + key)->hostWrite(zobase::Variant(value));
    }
    // boost::get throws if the value is not an int, so an output written in another type fails the
    // test instead of being converted.
    int get(const std::string& key) { return boost::get<int>(manager.store.find(PREFIX + key)->get()); }

    bench::LeanManager manager;
    std::map<std::string, LogicConfig::VariableDeclaration> declarations;
};

// Runs 4 smoothing settings x 6 inputs x 4 value modes x 4 error modes x 2 smoothing switches,
// which makes 768 combinations of 9 cycles each. The outputs are compared after each cycle,
// because smoothing carries state from one cycle to the next.
TEST(HandCycle, ComputesWhatTheMapperComputes) {
    // Columns follow the fields of Inputs, calibration first. The rows with INT_MAX + 1 and
    // INT_MIN - 1 leave the int range when added, and their present output lies at the opposite
    // end, so the distance to the target does not fit an int either.
    const Inputs inputs[] = {
        {0, 212, 0, 150, 4, 77},
        {-3, 212, 3, 150, 4, 200},
        {5, 203, 0, -7, 9, 200},
        {INT_MAX, 1, 0, INT_MIN, -1, INT_MIN},
        {INT_MIN, -1, 2, INT_MAX, 0, INT_MAX},
        {0, 0, 0, 0, 0, 0},
    };
    // Besides a usual pair, these cover a delta of zero, a negative delta and a period of zero.
    const Smoothing settings[] = {{5, 5}, {0, 1}, {-2, 2}, {7, 0}};
    // Virtual milliseconds before each cycle: below, exactly at and past the period.
    const long long advances[] = {0, 5001, 1000, 5001, 5001, 4000, 1000, 1, 5001};
    // 0 and 1 select the two named behaviours; 2 and -1 stand for values on either side of them.
    const int modes[] = {0, 1, 2, -1};

    for (const Smoothing& smooth : settings) {
        for (const Inputs& in : inputs) {
            for (int valueMode : modes) {
                for (int errorMode : modes) {
                    for (int smoothing : {0, 1}) {
                        SCOPED_TRACE("delta " + std::to_string(smooth.delta) + ", period " +
                                     std::to_string(smooth.periodS) + " s, input " +
                                     std::to_string(in.inputValue) + ", value mode " +
                                     std::to_string(valueMode) + ", error mode " + std::to_string(errorMode) +
                                     ", smoothing " + std::to_string(smoothing));
                        // Each implementation reads its own previous output back, so each needs a
                        // separate store. With a shared one, the first to run would change what
                        // the others see.
                        Side mapperSide(valueMode, errorMode, smoothing, in);
                        Side handSide(valueMode, errorMode, smoothing, in);
                        Side checkedSide(valueMode, errorMode, smoothing, in);
                        const LogicConfig config = testsupport::mapperConfig("hand");
                        LogicConfig::InstanceDefinition instance;
                        instance.name = "r";
                        instance.section.variables = mapperSide.declarations;
                        // The mapper reads its settings as text, whereas the baselines get the
                        // same numbers through their constructors.
                        instance.section.kvSettings = {{"smooth.delta", std::to_string(smooth.delta)},
                                                       {"smooth.period", std::to_string(smooth.periodS)}};
                        korvane::Logic mapper(config.section, instance, mapperSide.manager, config.header);
                        bench::HandMapper hand(handSide.manager, PREFIX, smooth.delta,
                                               smooth.periodS * 1000LL);
                        bench::CheckedHandMapper checked(checkedSide.manager, PREFIX, smooth.delta,
                                                         smooth.periodS * 1000LL);
                        // With a period of 5 s and a step in cycle 4, the next three cycles stand
                        // at 4000, 4000 + 1000 = 5000 and 5001 ms after it: below, exactly at and
                        // just past the period.
                        for (std::size_t k = 0; k < sizeof(advances) / sizeof(advances[0]); ++k) {
                            // The changes go to all three sides before any of them runs, so that
                            // they see equal inputs in the same cycle.
                            for (Side* side : {&mapperSide, &handSide, &checkedSide}) {
                                if (k == 3) {
                                    // A new error code lands on the target; a new
                                    // temperature alone is approached step by step.
                                    side->put("input.t.err", in.inputError + 1);
                                    // For input 212 this gives 106, and cycle 4 raises it to 206
                                    // with the error code left alone, so one run covers both a
                                    // changed and an unchanged code.
                                    side->put("input.t.value", in.inputValue / 2);
                                } else if (k == 4) {
                                    side->put("input.t.value", in.inputValue / 2 + 100);
                                } else if (k == 5 && valueMode == 1) {
                                    // Back from manual: the next step lands on the target.
                                    side->put("setting.t.value.mode", 0);
                                }
                            }
                            // The clock is shared, so it moves once per round; advancing it
                            // between the three calls would give them different times.
                            refhost::virtualclock::advanceMs(advances[k]);
                            mapper.callLogic();
                            hand.cycle();
                            checked.cycle();
                            for (Side* side : {&handSide, &checkedSide}) {
                                // A fatal assertion, because later cycles build on this output and
                                // would only repeat the same difference.
                                ASSERT_EQ(mapperSide.get("output.t.value"), side->get("output.t.value"))
                                    << "cycle " << k << (side == &handSide ? ", hand" : ", checked hand");
                                ASSERT_EQ(mapperSide.get("output.t.err"), side->get("output.t.err"))
                                    << "cycle " << k << (side == &handSide ? ", hand" : ", checked hand");
                            }
                        }
                    }
                }
            }
        }
    }
}

// Where the mapper would throw or convert, the checked hand cycle refuses:
// a description that is not readable, a value that is not an int.
TEST(CheckedHandCycle, RefusesWhatIsNotAReadableInt) {
    // The first pass leaves calibration an int 0 but marks it unreadable; the second keeps it
    // readable and stores the long long 3. Each pass thus has a single reason for refusal.
    for (const bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "long long value");
        bench::LeanManager manager;
        for (const char* key : korvane::mapper::KEYS) {
            zobase::VariableInfo info = testsupport::intVariable(PREFIX + key, zobase::Variant(0));
            info.readable = !(unreadable && std::string(key) == korvane::mapper::CALIBRATION);
            manager.store.registerVariable(info);
        }
        if (!unreadable) {
            manager.store.find(PREFIX + korvane::mapper::CALIBRATION)->hostWrite(zobase::Variant(3LL));
        }
        // Built without delta and period, so the constructor's defaults apply; the calibration is
        // refused whatever they are.
        bench::CheckedHandMapper checked(manager, PREFIX);
        try {
            checked.cycle();
            FAIL() << "the cycle read the calibration";
        } catch (const std::runtime_error& error) {
            // Both reasons share one message, which carries the full store name, prefix included.
            EXPECT_STREQ(error.what(), "hand cycle: r/setting.t.calib.value is not a readable int");
            manager.store.unlock(); // the baseline has no unlock guard
        }
    }
}

} // namespace
