// A mapper cycle allocates nothing, in any mode, with import and export
// copies, and when the outputs need a conversion on the way to the host.
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "heap-counter/HeapCount.h"
#include "reference-host/VirtualClock.h"
#include "tests/support/MapperConfig.h"
#include "tests/support/MapperModeTable.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/Variant.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/Logic.h"

namespace alloctest {
namespace {

using zobase::Variant;
using zobase::zologic::LogicConfig;

const int CYCLES = 50;
// How far cycle() moves the virtual clock for modes that have stepDue set.
const long long PAST_PERIOD_MS = 5001;

typedef testsupport::MapperModeCase Mode;
const auto& MODES = testsupport::MAPPER_MODES;

zobase::VariableInfo describe(const std::string& name, zobase::Type type = zobase::T_INT) {
    return zobase::VariableInfo(name, type, true, true, true, true, boost::none, boost::none, boost::none, "",
                                false, 0);
}

// One mapper whose input is imported from a sensor and whose output is
// exported to an actuator, on the reference host with write recording off.
class MapperOnHost {
public:
    // The order matters: variables are registered and the import and export names set before the
    // logic is built from the configuration, and the starting values are written last.
    explicit MapperOnHost(zobase::Type outputType) : config(testsupport::mapperConfig("alloc")) {
        const auto created = [&](const std::string& key) {
            const std::string name = "room." + key;
            // 11 is the length of "room.output", so "room.output.t.value" and "room.output.t.err"
            // both get outputType, while inputs and settings stay T_INT.
            const bool output = name.compare(0, 11, "room.output") == 0;
            const zobase::VariableInfo info = describe(name, output ? outputType : zobase::T_INT);
            // The helper asks for a description of each variable, and this callback registers the
            // variable on the host at the same time.
            manager.store().add(info);
            return info;
        };
        LogicConfig::InstanceDefinition instance = testsupport::mapperInstance("room", created);
        manager.store().add(describe("room.sensor"));
        manager.store().add(describe("room.actuator", outputType));
        // at() throws if the helper did not create the key, so a renamed variable fails here and
        // is not added by accident.
        instance.section.variables.at("input.t.value").importName = std::string("room.sensor");
        instance.section.variables.at("output.t.value").remoteName = std::string("room.actuator");
        // push_back copies the instance, so the import and export names have to be set before it.
        config.instances.push_back(instance);
        logic = boost::make_shared<korvane::Logic>(config.section, config.instances.front(), manager,
                                                   config.header);
        // Off from here on, because the journal itself allocates and would be counted; the last
        // test turns it back on to show that.
        manager.store().setRecordWrites(false);
        // The sensor's 212 is what the tests later expect in room.input.t.value, which shows that
        // the import took place.
        write("room.sensor", 212);
        write("room.input.t.err", 3);
        write("room.setting.t.manual.value", 150);
        write("room.setting.t.manual.err", 4);
        write("room.output.t.value", 77);
        valueMode = manager.store().find("room.setting.t.value.mode");
        errorMode = manager.store().find("room.setting.t.err.mode");
        smoothing = manager.store().find("room.setting.t.smooth");
        calibration = manager.store().find("room.setting.t.calib.value");
    }

    // Through pointers found up front: the test's own name lookups must not count.
    void apply(const Mode& mode) {
        valueMode->hostWrite(Variant(mode.valueMode));
        errorMode->hostWrite(Variant(mode.errorMode));
        smoothing->hostWrite(Variant(mode.smoothing));
        calibration->hostWrite(Variant(mode.calibration));
    }

    // The clock moves before the logic is called, so a step that is due is taken within this same
    // cycle.
    void cycle(const Mode& mode) {
        if (mode.stepDue) {
            refhost::virtualclock::advanceMs(PAST_PERIOD_MS);
        }
        logic->callLogic();
    }

    // Widens whatever number type the variable holds, so that one expected value serves both the
    // T_INT and the T_LONGLONG cases. The name is a std::string that may allocate, so call this
    // outside the counted section.
    long long value(const std::string& name) {
        return boost::apply_visitor(Widen(), manager.store().find(name)->current());
    }

    // Declared before the logic, which is built on it, and therefore destroyed after it.
    testhost::Manager manager;

private:
    struct Widen : boost::static_visitor<long long> {
        template <typename T> long long operator()(const T& number) const {
            return static_cast<long long>(number);
        }
        // A text or an alert is not a number; -1 lets the visitor cover these types too.
        long long operator()(const std::string&) const { return -1; }
        long long operator()(const zobase::types::Alert&) const { return -1; }
    };

    void write(const std::string& name, int number) {
        manager.store().find(name)->hostWrite(Variant(number));
    }

    LogicConfig config;
    boost::shared_ptr<korvane::Logic> logic;
    testhost::RecordingVariable* valueMode;
    testhost::RecordingVariable* errorMode;
    testhost::RecordingVariable* smoothing;
    testhost::RecordingVariable* calibration;
};

struct Case {
    Mode mode;
    zobase::Type outputType;
};

// Runs each mode twice, once with outputs of the mapper's plain int type and once with T_LONGLONG,
// where exporting involves a conversion.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Mode& mode : MODES) {
        cases.push_back({mode, zobase::T_INT});
        cases.push_back({mode, zobase::T_LONGLONG});
    }
    return cases;
}

class MapperCycleAllocation : public ::testing::TestWithParam<Case> {};

TEST_P(MapperCycleAllocation, CyclesAllocateNothing) {
    const Case& c = GetParam();
    // Building the host and applying the mode allocate freely, so both are done before counting
    // starts.
    MapperOnHost host(c.outputType);
    host.apply(c.mode);

    heapcount::start();
    for (int i = 0; i < CYCLES; ++i) {
        host.cycle(c.mode);
    }
    // Counting stops before the values are checked, since the lookups below build strings.
    EXPECT_EQ(heapcount::stop().allocations, 0u);

    // The cycles did their work: imported, decided, exported.
    EXPECT_EQ(host.value("room.input.t.value"), 212);
    EXPECT_EQ(host.value("room.output.t.value"), c.mode.expectedValue);
    EXPECT_EQ(host.value("room.output.t.err"), c.mode.expectedError);
    // The actuator must equal the output, which proves that the export ran during the counted
    // cycles.
    EXPECT_EQ(host.value("room.actuator"), c.mode.expectedValue);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, MapperCycleAllocation, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names must be unique within the suite, and each mode occurs
                             // twice, so the output type is added as a suffix.
                             return std::string(info.param.mode.name) +
                                    (info.param.outputType == zobase::T_INT ? "_int" : "_longlong");
                         });

// Switching modes between cycles (manual, then smoothing, then a changed
// error code) sets and clears the smoothing flags; that allocates nothing either.
TEST(MapperCycleAllocationAcrossModes, ModeChangesAllocateNothing) {
    MapperOnHost host(zobase::T_INT);
    heapcount::start();
    // Going round more than once also covers the change from the last mode back to the first.
    for (int round = 0; round < 3; ++round) {
        for (const Mode& mode : MODES) {
            host.apply(mode);
            // The first cycle meets the changed mode, the second runs with the mode already
            // settled. Unlike in the test above, apply() is inside the counted section, so its
            // writes must not allocate either.
            host.cycle(mode);
            host.cycle(mode);
        }
    }
    EXPECT_EQ(heapcount::stop().allocations, 0u);
    // Read after the last mode of the last round, so it shows the logic was still working at the
    // end.
    EXPECT_EQ(host.value("room.output.t.err"), 8);
}

// The counter is live in this binary: with the host's write journal on, the
// same cycle allocates.
TEST(MapperCycleAllocationCounter, SeesTheHostJournalAllocate) {
    MapperOnHost host(zobase::T_INT);
    host.apply(MODES[0]);
    // Undoes the setting made by the constructor; it is the only difference from a cycle that must
    // count zero.
    host.manager.store().setRecordWrites(true);
    heapcount::start();
    host.cycle(MODES[0]);
    // Without this check, a counter that was not linked in or never counted would let the zero
    // checks above pass.
    EXPECT_GT(heapcount::stop().allocations, 0u);
}

} // namespace
} // namespace alloctest
