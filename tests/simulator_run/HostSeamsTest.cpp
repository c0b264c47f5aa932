// The host builder and the cycle loop as another host uses them: lookups by
// instance and key, an input source of its own, sinks told in order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference-host/Manager.h"
#include "reference-host/VirtualClock.h"
#include "simulator/load/ConfigFile.h"
#include "hostkit/CycleSink.h"
#include "hostkit/CycleLoop.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/PluginLibrary.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zologics/Korvane/MapperContract.h"

namespace korvanesim {
namespace {

using namespace korvane::mapper;

const std::string TWO_ROOMS = std::string(KORVANE_EXAMPLES_DIR) + "/two-rooms-config.json";
// Used both as the plan's period and as the trend's divisor. The two have to agree, or the trend
// would write the reading of another cycle.
const long long PERIOD_MS = 250;

// A trend replayed: room2's sensor takes reading k before cycle k.
class Trend : public korvanekit::InputSource {
public:
    explicit Trend(refhost::HostVariable& sensor) : sensor(sensor) {}
    // Every cycle has its own reading, 10 apart: cycle 2 gives 120 and cycle 3 gives 130. An
    // output lagging by one cycle therefore shows up as a difference of 10.
    static long long reading(long long cycle) { return 100 + 10 * cycle; }
    void applyDue(long long nowMs) override {
        // Integer division turns the time back into the cycle number: 750 ms / 250 ms is cycle 3,
        // which writes 130.
        sensor.hostWrite(static_cast<int>(reading(nowMs / PERIOD_MS)));
    }

private:
    refhost::HostVariable& sensor;
};

struct Seen {
    long long cycle;
    long long nowMs;
    long long clockNs;
    long long output;
};

class Recorder : public korvanekit::CycleSink {
public:
    // Host, call list and name are held by reference or pointer, not copied, so all three must
    // outlive the recorder.
    Recorder(const korvanekit::BuiltHost& host, std::vector<std::string>& calls, const char* name)
        : host(host), calls(calls), name(name) {}
    void runStarted() override { calls.push_back(std::string(name) + " started"); }
    void cycleDone(long long cycle, long long nowMs) override {
        // The list is shared between recorders, so the order of its entries shows how the calls to
        // different sinks interleave.
        calls.push_back(name);
        // Clock and output are sampled inside the callback, because the next cycle may change
        // both.
        seen.push_back(Seen{cycle, nowMs, refhost::virtualclock::nowNs(),
                            zobase::getVariantAsDigit(host.variable(0, OUTPUT_VALUE)->current())});
    }
    void runFinished() override { calls.push_back(std::string(name) + " finished"); }

    std::vector<Seen> seen;

private:
    const korvanekit::BuiltHost& host;
    std::vector<std::string>& calls;
    const char* name;
};

class HostSeams : public ::testing::Test {
protected:
    // Members are initialised in declaration order, library before config, and destroyed in
    // reverse. A host built in a test body is a local, so it is gone before the library member is.
    HostSeams() : library(korvanekit::PluginLibrary::open(KORVANE_LIBRARY_FILE)), config(loadConfigFrom(TWO_ROOMS)) {}
    korvanekit::PluginLibrary library;
    korvanekit::LoadedConfig config;
};

TEST_F(HostSeams, VariablesAreFoundByNameAndByInstanceAndKey) {
    std::unique_ptr<korvanekit::BuiltHost> host = korvanekit::HostBuilder(library, config).build();
    // Fatal on a mismatch, since the cases below address instances 0 and 1.
    ASSERT_EQ(host->logics().size(), 2u);
    EXPECT_EQ(host->startNs(), korvanekit::VIRTUAL_START_NS);
    EXPECT_EQ(refhost::virtualclock::nowNs(), korvanekit::VIRTUAL_START_NS);
    // Own, imported, remote and grouped declarations alike.
    const struct {
        std::size_t instance;
        const char* key;
        const char* name;
    } cases[] = {{0, INPUT_VALUE, "sensor.room2.t"},
                 {0, OUTPUT_VALUE, "room2.t.out"},
                 {0, CALIBRATION, "room2.calib"},
                 {1, INPUT_ERROR, "sensor.room3.err"},
                 {1, OUTPUT_VALUE, "room3.t.out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of instance " + std::to_string(c.instance));
        // Checked first because two failed lookups would both give null and compare equal below.
        ASSERT_NE(host->variable(c.name), nullptr);
        // Compares pointers: both lookups must reach the same variable object, not merely equal
        // values.
        EXPECT_EQ(host->variable(c.instance, c.key), host->variable(c.name));
    }
    EXPECT_EQ(host->variable(0, "no.such.key"), nullptr);
    // With two instances, 2 is the first index past the end.
    EXPECT_EQ(host->variable(2, OUTPUT_VALUE), nullptr);
    EXPECT_EQ(host->variable("no.such.variable"), nullptr);
}

// The host variables' descriptions given back once registered: a build on
// them works, and a refusal still names the instance that fails, though
// each instance alone needs the host variables on its scratch host.
TEST_F(HostSeams, ReleasedHostVariablesStillLetARefusalNameItsInstance) {
    // With an empty list to begin with, the checks for emptiness further down would prove nothing.
    ASSERT_FALSE(config.hostVariables.empty());
    const std::size_t hostVariables = config.hostVariables.size();
    {
        std::unique_ptr<korvanekit::BuiltHost> kept = korvanekit::HostBuilder(library, config).build();
        // Without the third argument to build, the descriptions stay in the configuration.
        EXPECT_EQ(config.hostVariables.size(), hostVariables);
    }
    // Works on a copy, so that the fixture's configuration still has its host variables for the
    // second copy below.
    korvanekit::LoadedConfig released = config;
    std::unique_ptr<korvanekit::BuiltHost> host =
        korvanekit::HostBuilder(library, released).build(korvanekit::VIRTUAL_START_NS, {}, &released.hostVariables);
    EXPECT_TRUE(released.hostVariables.empty());
    EXPECT_EQ(host->logics().size(), 2u);
    EXPECT_NE(host->variable("sensor.room3.t"), nullptr);

    korvanekit::LoadedConfig refused = config;
    // Only instance 1 is altered, so the refusal has to name room3 and not room2.
    refused.logic.instances[1].section.kvSettings["smooth.delta"] = "fast";
    std::string message;
    try {
        korvanekit::HostBuilder(library, refused).build(korvanekit::VIRTUAL_START_NS, {}, &refused.hostVariables);
    } catch (const std::exception& error) {
        message = error.what();
    }
    // The list is emptied even when the build ends in an exception.
    EXPECT_TRUE(refused.hostVariables.empty());
    // Position 0 demands the text as a prefix. If nothing was thrown, message is still empty, find
    // returns npos and the check fails.
    EXPECT_EQ(message.find(TWO_ROOMS + ": /instances/1 (\"room3\"): the library refused to create the logic: "), 0u)
        << message;
}

TEST_F(HostSeams, EachCycleAppliesTheSourcesThenCallsTheLogicsThenTellsTheSinksInOrder) {
    std::unique_ptr<korvanekit::BuiltHost> host = korvanekit::HostBuilder(library, config).build();
    Trend trend(*host->variable(0, INPUT_VALUE));
    std::vector<std::string> calls;
    Recorder first(*host, calls, "first");
    Recorder second(*host, calls, "second");
    korvanekit::CyclePlan plan;
    plan.periodMs = PERIOD_MS;
    // Four cycles of 250 ms run at 0, 250, 500 and 750 ms.
    plan.cycles = 4;
    plan.source = "trend";
    korvanekit::CycleLoop(*host, plan).run({&trend}, {&first, &second});

    EXPECT_EQ(calls, (std::vector<std::string>{"first started", "second started", "first", "second", "first",
                                               "second", "first", "second", "first", "second",
                                               "first finished", "second finished"}));
    ASSERT_EQ(first.seen.size(), 4u);
    // Read once after the run and used as a fixed offset for every cycle.
    const long long calibration = zobase::getVariantAsDigit(host->variable(0, CALIBRATION)->current());
    for (const Seen& s : first.seen) {
        SCOPED_TRACE("cycle " + std::to_string(s.cycle));
        EXPECT_EQ(s.nowMs, s.cycle * PERIOD_MS);
        // Milliseconds to nanoseconds: cycle 3 at 750 ms expects the clock 750,000,000 ns past the
        // start.
        EXPECT_EQ(s.clockNs, korvanekit::VIRTUAL_START_NS + s.nowMs * 1000000);
        // The mapper's first call only binds; from then on the output follows
        // the reading given before the very same cycle.
        if (s.cycle > 0) {
            // For cycle 2 this is 120 plus the calibration.
            EXPECT_EQ(s.output, Trend::reading(s.cycle) + calibration);
        }
    }
}

} // namespace
} // namespace korvanesim
