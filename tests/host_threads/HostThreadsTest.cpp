// One reference host driven from eight threads at once, as the host contract
// allows: logics are created, cycled and released concurrently, and they log,
// look variables up and raise alerts, with and without the store's lock. The
// ThreadSanitizer build runs this suite; the release build checks the outputs.
#include <dlfcn.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "tests/support/IntVariable.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/Variant.h"
#include "zobase/src/zologic/ControlLogicBase.h"
#include "zobase/src/zologic/LogicFactory.h"
#include "zologics/Korvane/EntryPoints.h"
#include "zologics/Korvane/MapperContract.h"

namespace hostthreads {
namespace {

using zobase::Variant;
using zobase::zologic::IControlLogic;
using zobase::zologic::LogicConfig;

typedef std::vector<boost::shared_ptr<IControlLogic>> Logics;

const int THREADS = 8;
// The work is cut into the same eight shares for any thread count, so a run on one thread makes
// the same calls as a run on eight.
const int SHARES = 8; // one thread's work when eight run
const int MAPPERS_PER_SHARE = 32; // 8 x (32 + 32) = 512 instances
const int PROBES_PER_SHARE = 32;
const int CYCLES = 24;
// After this cycle every odd probe of a share is released while the others run on.
const int RELEASE_AFTER = CYCLES / 2;

std::string mapperName(int share, int j) { return "m" + std::to_string(share) + "_" + std::to_string(j); }
std::string probeName(int share, int j) { return "p" + std::to_string(share) + "_" + std::to_string(j); }
std::string busIn(const std::string& probe) { return "bus/" + probe + "/in"; }
std::string busOut(const std::string& probe) { return "bus/" + probe + "/out"; }
// An odd probe is released at the end of cycle 12, having run cycles 0 to 12, that is 13; an even
// one runs all 24.
int probeCycles(int j) { return j % 2 == 1 ? RELEASE_AFTER + 1 : CYCLES; }

// The mapper's settings of instance k, and what it publishes.
struct MapperCase {
    // k numbers the mappers of the whole host, 0 to 255. The different divisors mix the settings:
    // k = 9 gives value mode 0, error mode 1, calibration 9 % 7 - 3 = -1 and manual error 5, so in
    // cycle 2 the input 211 must come out as 210 with error 5.
    int valueMode, errorMode, calibration, manualValue, manualError, inputError;
    explicit MapperCase(int k)
        : valueMode(k % 3),
          errorMode(k % 2),
          calibration(k % 7 - 3),
          manualValue(150 + k),
          manualError(k % 5 + 1),
          inputError(k % 4) {}
    static int input(int k, int cycle) { return 200 + k + cycle; }
    int value(int k, int cycle) const {
        switch (valueMode) {
        case 0:
            return input(k, cycle) + calibration;
        case 1:
            return manualValue;
        default:
            return HELD; // holds what the output started with
        }
    }
    int error() const { return errorMode == 0 ? inputError : manualError; }
    // Lies outside what the other modes can give (inputs start at 200, manual values at 150), so a
    // held output cannot be mistaken for a computed one.
    static constexpr int HELD = -1;
};

// Makes the host calls the mapper does not: a log line at construction and
// in every cycle, a lookup by host-wide name inside the cycle, instance and
// global alerts (one of them refused by the host), an import and an export.
class ProbeLogic : public zobase::zologic::ControlLogicBase {
public:
    ProbeLogic(const LogicConfig::ConfigSection& section, const LogicConfig::InstanceDefinition& instance,
               zobase::IZoManager& manager, const LogicConfig::HeaderInfo& header)
        : ControlLogicBase(section, instance, manager, header),
          in(getInstanceVariable("in")),
          out(getInstanceVariable("out")) {
        log(zobase::LL_INFO, "created");
        // Accounts for the CANCEL that expectedProbeAlarm puts first.
        cancelInstanceAlert("probe.alarm");
    }

protected:
    // n counts this instance's calls and matches the workload's cycle number, since runShare calls
    // a live probe once per cycle. The log lines, the alerts and the output all derive from it, so
    // a lost or doubled call shows in the journals.
    void onLogicCall(bool) override {
        const int n = cycles++;
        log(zobase::LL_DEBUG, "cycle " + std::to_string(n));
        if (n % 2 == 0) {
            scheduleInstanceAlert("probe.alarm");
        } else {
            cancelAlert("probe.alarm");
        }
        // The workload has the host refuse this alert; expectJournals knows just the two other
        // ids, so an event for this one would fail there.
        scheduleAlert("refused.alarm");
        if (n % 4 == 0) {
            scheduleGlobalAlert("plant.alarm");
        }
        // Compares addresses: the lookup by full name must give the very object the constructor
        // bound, not an equal copy.
        if (findVariable(instance.name + "/in") != &in) {
            throw std::logic_error("the store found another variable for " + instance.name + "/in");
        }
        // Share 1, probe 3, cycle 5: the input is 1008 and the output 2 * 1008 + 5 = 2021. Adding
        // n makes a skipped cycle visible.
        out.set(Variant(static_cast<int>(in.getAsDigit()) * 2 + n));
    }

private:
    zobase::Variable& in;
    zobase::Variable& out;
    int cycles = 0;
};

LogicConfig mapperConfig(int share) {
    LogicConfig config;
    config.header.typeName = korvane::mapper::TYPE;
    config.header.logicName = "mappers";
    // The build's version: the plug-in is opened, not linked.
    config.header.version = KORVANE_VERSION;
    for (int j = 0; j < MAPPERS_PER_SHARE; ++j) {
        const int k = share * MAPPERS_PER_SHARE + j;
        const MapperCase c(k);
        // The settings come from MapperCase, the same source runShare takes its expected results
        // from. A key without an entry here starts at 0.
        const std::map<std::string, int> defaults = {
            {"setting.t.value.mode", c.valueMode},    {"setting.t.err.mode", c.errorMode},
            {"setting.t.calib.value", c.calibration}, {"setting.t.manual.value", c.manualValue},
            {"setting.t.manual.err", c.manualError},  {"input.t.err", c.inputError},
            {"output.t.value", MapperCase::HELD}};
        LogicConfig::InstanceDefinition instance;
        instance.name = mapperName(share, j);
        for (const char* key : korvane::mapper::KEYS) {
            const auto found = defaults.find(key);
            const zobase::OptionalVariantValue initial =
                found == defaults.end() ? zobase::OptionalVariantValue(Variant(0)) : Variant(found->second);
            instance.section.variables.emplace(
                key,
                LogicConfig::VariableDeclaration{testsupport::intVariable(instance.name + "/" + key, initial),
                                                 boost::none, boost::none, boost::none});
        }
        config.instances.push_back(instance);
    }
    return config;
}

// Every share's probes also declare one shared plant variable, so that
// threads register the same name at the same time.
LogicConfig probeConfig(int share) {
    LogicConfig config;
    config.header.typeName = "Probe";
    config.header.logicName = "probes";
    config.header.version = "1.0";
    config.section.alerts.insert("plant.alarm");
    config.section.variables.emplace(
        "plant.mode", LogicConfig::VariableDeclaration{testsupport::intVariable("plant/mode"), boost::none,
                                                       boost::none, boost::none});
    for (int j = 0; j < PROBES_PER_SHARE; ++j) {
        LogicConfig::InstanceDefinition instance;
        instance.name = probeName(share, j);
        instance.section.alerts = {"probe.alarm", "refused.alarm"};
        // The first optional after the variable names the host variable it is read from, the
        // second the one it is written to.
        instance.section.variables.emplace(
            "in", LogicConfig::VariableDeclaration{testsupport::intVariable(instance.name + "/in"),
                                                   busIn(instance.name), boost::none, boost::none});
        instance.section.variables.emplace(
            "out", LogicConfig::VariableDeclaration{testsupport::intVariable(instance.name + "/out"),
                                                    boost::none, busOut(instance.name), boost::none});
        config.instances.push_back(instance);
    }
    return config;
}

// The library is opened once, on the first call, and never closed, so the code behind its factory
// and logics stays loaded until the process ends. Returns null if the library or the symbol is
// missing; dlerror() then has the cause.
GetLogicFactoryFunction pluginEntry() {
    static void* handle = dlopen(KORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<GetLogicFactoryFunction>(dlsym(handle, "getLogicFactory"));
}

// Holds every thread back until all are ready, so that creation overlaps.
class StartLine {
public:
    explicit StartLine(int runners) : waiting(runners) {}
    // The last to arrive brings the count to 0 and wakes the rest; its own wait returns at once.
    // It serves one start and exactly the number of runners given: with one too few, the others
    // would wait for ever.
    void arriveAndWait() {
        std::unique_lock<std::mutex> guard(mutex);
        if (--waiting == 0) {
            open.notify_all();
        }
        open.wait(guard, [this] { return waiting == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable open;
    int waiting;
};

// The whole workload on one host: SHARES shares of logics spread over a
// number of threads. What went wrong inside a thread is kept per share.
class Workload {
public:
    // In plugin(plugin()) the inner name is the parameter: the library's entry function is called
    // and its factory kept. What the threads share is set up here, before any of them starts:
    // configurations that are then just read, the bus variables the probes are tied to, and one
    // failure list per share, which lets threads record without a lock.
    explicit Workload(GetLogicFactoryFunction plugin)
        : plugin(plugin()), probes("Probe", "1.0", &createProbe) {
        for (int s = 0; s < SHARES; ++s) {
            mapperConfigs.push_back(mapperConfig(s));
            probeConfigs.push_back(probeConfig(s));
            for (int j = 0; j < PROBES_PER_SHARE; ++j) {
                manager.store().add(testsupport::intVariable(busIn(probeName(s, j))));
                manager.store().add(testsupport::intVariable(busOut(probeName(s, j))));
            }
        }
        manager.refuseAlert("refused.alarm");
        failures.resize(SHARES);
    }

    void run(int threads) {
        StartLine start(threads);
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([this, t, threads, &start] {
                start.arriveAndWait();
                // Steps through the shares by the number of threads: with 8, thread 3 takes share
                // 3; with 1, the thread takes 0 to 7 in turn. A share is run exactly once either
                // way.
                for (int s = t; s < SHARES; s += threads) {
                    // An exception leaving a thread's function would end the process, so it
                    // becomes a failure of its share and the thread goes on to its next one.
                    try {
                        runShare(s);
                    } catch (const std::exception& error) {
                        failures[s].push_back(std::string("share stopped: ") + error.what());
                    }
                }
            });
        }
        for (std::thread& thread : running) {
            thread.join();
        }
    }

    testhost::Manager manager;
    std::vector<std::vector<std::string>> failures;

private:
    static boost::shared_ptr<IControlLogic> createProbe(const LogicConfig::ConfigSection& section,
                                                        const LogicConfig::InstanceDefinition& instance,
                                                        const LogicConfig::HeaderInfo& header,
                                                        zobase::IZoManager& manager) {
        return boost::make_shared<ProbeLogic>(section, instance, manager, header);
    }

    testhost::RecordingVariable& hostVariable(const std::string& name) {
        testhost::RecordingVariable* variable = manager.store().find(name);
        if (variable == nullptr) {
            throw std::logic_error("no host variable " + name);
        }
        return *variable;
    }

    // Callers hold the store's lock while the value is read. A mismatch is recorded and the share
    // goes on; a value that is not an int makes boost::get throw, which ends the share through the
    // handler in run.
    void expectValue(int share, testhost::RecordingVariable& variable, int expected, int cycle) {
        const Variant& actual = variable.current();
        if (actual != Variant(expected)) {
            failures[share].push_back(variable.description().name + " after cycle " + std::to_string(cycle) +
                                      ": " + std::to_string(boost::get<int>(actual)) + ", expected " +
                                      std::to_string(expected));
        }
    }

    // Plays the host for one share: it creates the logics, then in each cycle writes inputs, calls
    // the logics and compares outputs. Other threads work on the same store meanwhile, but the
    // values compared here belong to this share, so they can be predicted exactly.
    void runShare(int s) {
        Logics mappers = plugin->createLogicInstances(mapperConfigs[s], manager);
        Logics probeLogics = probes.createLogicInstances(probeConfigs[s], manager);
        std::vector<testhost::RecordingVariable*> inputs, outputs, errors, probeIns, probeOuts;
        for (int j = 0; j < MAPPERS_PER_SHARE; ++j) {
            // Looked up after the logics are created, since creating them registers the mapper
            // variables.
            inputs.push_back(&hostVariable(mapperName(s, j) + "/input.t.value"));
            outputs.push_back(&hostVariable(mapperName(s, j) + "/output.t.value"));
            errors.push_back(&hostVariable(mapperName(s, j) + "/output.t.err"));
        }
        for (int j = 0; j < PROBES_PER_SHARE; ++j) {
            probeIns.push_back(&hostVariable(busIn(probeName(s, j))));
            probeOuts.push_back(&hostVariable(busOut(probeName(s, j))));
        }
        testhost::Store& store = manager.store();
        for (int cycle = 0; cycle < CYCLES; ++cycle) {
            {
                // The block ends the lock before the logics are called; keeping it would shut
                // other threads out of the store and remove the overlap under test.
                std::lock_guard<testhost::Store> locked(store);
                for (int j = 0; j < MAPPERS_PER_SHARE; ++j) {
                    inputs[j]->hostWrite(Variant(MapperCase::input(s * MAPPERS_PER_SHARE + j, cycle)));
                }
                for (int j = 0; j < PROBES_PER_SHARE; ++j) {
                    probeIns[j]->hostWrite(Variant(1000 * s + j + cycle));
                }
            }
            for (const auto& logic : mappers) {
                logic->callLogic();
            }
            for (const auto& logic : probeLogics) {
                if (logic) {
                    logic->callLogic();
                }
            }
            // Held to the end of the cycle, so the odd probes below are destroyed under the
            // store's lock, while the logics left at the end of the function go without it.
            std::lock_guard<testhost::Store> locked(store);
            for (int j = 0; j < MAPPERS_PER_SHARE; ++j) {
                const int k = s * MAPPERS_PER_SHARE + j;
                expectValue(s, *outputs[j], MapperCase(k).value(k, cycle), cycle);
                expectValue(s, *errors[j], MapperCase(k).error(), cycle);
            }
            for (int j = 0; j < PROBES_PER_SHARE; ++j) {
                if (probeLogics[j]) {
                    expectValue(s, *probeOuts[j], 2 * (1000 * s + j + cycle) + cycle, cycle);
                }
            }
            if (cycle == RELEASE_AFTER) {
                for (int j = 1; j < PROBES_PER_SHARE; j += 2) {
                    // reset() leaves an empty pointer in place, so index j still belongs to probe
                    // j; the null checks above skip it from the next cycle on.
                    probeLogics[j].reset();
                }
            }
        }
    }

    boost::shared_ptr<zobase::zologic::ILogicFactory> plugin;
    zobase::zologic::LogicFactory probes;
    std::vector<LogicConfig> mapperConfigs;
    std::vector<LogicConfig> probeConfigs;
};

// What one probe instance should have left in the host's journals.
std::vector<std::string> expectedLog(int j) {
    std::vector<std::string> lines = {"created"};
    for (int n = 0; n < probeCycles(j); ++n) {
        lines.push_back("cycle " + std::to_string(n));
    }
    return lines;
}

// Starts with the constructor's CANCEL, then has SCHEDULE for even cycles and CANCEL for odd ones;
// an odd probe's 14 events end with the SCHEDULE of cycle 12.
std::vector<refhost::AlertEvent::Kind> expectedProbeAlarm(int j) {
    std::vector<refhost::AlertEvent::Kind> kinds = {refhost::AlertEvent::CANCEL};
    for (int n = 0; n < probeCycles(j); ++n) {
        kinds.push_back(n % 2 == 0 ? refhost::AlertEvent::SCHEDULE : refhost::AlertEvent::CANCEL);
    }
    return kinds;
}

// Checks the journals of a finished run instance by instance: each
// instance's lines and alerts are in its own order, and nothing is lost.
void expectJournals(const Workload& work) {
    // Threads interleave the journals in any order, so the entries are first split by instance,
    // keeping their order, and then compared as whole lists.
    std::map<std::string, std::vector<std::string>> logs;
    for (const refhost::LogLine& line : work.manager.logLines()) {
        EXPECT_EQ(line.logicName, "probes");
        EXPECT_EQ(line.level, line.text == "created" ? zobase::LL_INFO : zobase::LL_DEBUG);
        logs[line.instanceName].push_back(line.text);
    }
    std::map<std::string, std::vector<refhost::AlertEvent::Kind>> alarms;
    int plantAlarms = 0;
    for (const refhost::AlertEvent& event : work.manager.alertEvents()) {
        EXPECT_EQ(event.logicName, "probes");
        if (event.alertId == "plant.alarm") {
            EXPECT_FALSE(event.instanceName);
            EXPECT_EQ(event.kind, refhost::AlertEvent::SCHEDULE);
            ++plantAlarms;
        } else {
            EXPECT_EQ(event.alertId, "probe.alarm");
            ASSERT_TRUE(event.instanceName);
            alarms[*event.instanceName].push_back(event.kind);
        }
    }
    int expectedPlantAlarms = 0;
    for (int s = 0; s < SHARES; ++s) {
        for (int j = 0; j < PROBES_PER_SHARE; ++j) {
            const std::string name = probeName(s, j);
            EXPECT_EQ(logs[name], expectedLog(j)) << name;
            EXPECT_EQ(alarms[name], expectedProbeAlarm(j)) << name;
            // The number of cycles divisible by 4, a quarter rounded up: 13 cycles give 4 (0, 4,
            // 8, 12) and 24 give 6.
            expectedPlantAlarms += (probeCycles(j) + 3) / 4;
        }
    }
    // The loop has compared the expected names; the sizes catch entries under names that were not
    // expected.
    EXPECT_EQ(logs.size(), static_cast<std::size_t>(SHARES * PROBES_PER_SHARE));
    EXPECT_EQ(alarms.size(), static_cast<std::size_t>(SHARES * PROBES_PER_SHARE));
    EXPECT_EQ(plantAlarms, expectedPlantAlarms);
    // probe.alarm and plant.alarm per probe; refused.alarm gets no handle.
    EXPECT_EQ(work.manager.alertProxies().size(), static_cast<std::size_t>(2 * SHARES * PROBES_PER_SHARE));
}

// Read after the threads have been joined. The order matters to the test, which takes items 2 and
// 3 as locks and unlocks and item 4 as the number of variables.
std::tuple<unsigned long, unsigned long, unsigned long, unsigned long, std::size_t> counts(Workload& work) {
    testhost::Manager& manager = work.manager;
    return std::make_tuple(manager.storeRequests(), manager.faults().calls(), manager.store().lockCount(),
                           manager.store().unlockCount(), manager.store().variables().size());
}

TEST(HostThreads, EightThreadsCreateCycleAndReleaseLogicsOnOneHost) {
    const GetLogicFactoryFunction plugin = pluginEntry();
    ASSERT_NE(plugin, nullptr) << dlerror();

    // The run on one thread is the yardstick: same shares, a host of its own, so a difference in
    // the counts points to the threads running at once.
    Workload alone(plugin);
    alone.run(1);
    Workload together(plugin);
    together.run(THREADS);

    for (Workload* work : {&alone, &together}) {
        SCOPED_TRACE(work == &alone ? "one thread" : "eight threads");
        for (int s = 0; s < SHARES; ++s) {
            // front() is reached just when the list is not empty, because the message is built on
            // failure alone.
            EXPECT_TRUE(work->failures[s].empty()) << "share " << s << ": " << work->failures[s].size()
                                                   << " failures, first: " << work->failures[s].front();
        }
        expectJournals(*work);
        EXPECT_FALSE(work->manager.store().isLocked());
    }
    // Ten mapper variables, a probe's two and its two bus variables, one plant variable.
    const std::size_t variables = SHARES * (MAPPERS_PER_SHARE * 10 + PROBES_PER_SHARE * 4) + 1;
    // 8 * (32 * 10 + 32 * 4) + 1 = 3585.
    EXPECT_EQ(std::get<4>(counts(together)), variables);
    // No call the library made is lost or counted twice when threads race.
    EXPECT_EQ(counts(together), counts(alone));
    EXPECT_EQ(std::get<2>(counts(together)), std::get<3>(counts(together)));
}

// The host calls a creating logic makes, raced directly: each call gets its
// own number, so the k-th fails exactly once; one name registered from every
// thread is one variable.
TEST(HostThreads, RacingHostCallsAreCountedOnceAndShareOneVariable) {
    const int callsPerThread = 600; // five kinds of call, 120 rounds
    const unsigned long failing = 1777;
    testhost::Manager manager;
    manager.faults().failAt(failing);
    StartLine start(THREADS);
    // One element per thread, sized beforehand, so the threads write without a lock.
    std::vector<int> faults(THREADS, 0);
    std::vector<zobase::Variable*> shared(THREADS, nullptr);
    std::vector<std::thread> running;
    for (int t = 0; t < THREADS; ++t) {
        running.emplace_back([&, t] {
            LogicConfig::InstanceDefinition instance;
            instance.name = "t" + std::to_string(t);
            start.arriveAndWait();
            for (int round = 0; round < callsPerThread / 5; ++round) {
                const std::string own = instance.name + "/" + std::to_string(round);
                // Each entry makes one host call that takes a number, so the total must be 8 * 600
                // = 4800, the failing call included.
                const std::vector<std::function<void()>> calls = {
                    [&] { manager.getVariableStore(); },
                    [&] {
                        zobase::Variable* v =
                            manager.store().registerVariable(testsupport::intVariable("shared"));
                        // The first pointer is kept for the comparison with the store's own. If
                        // the injected fault hits the first round, a later one fills it in.
                        if (shared[t] == nullptr) {
                            shared[t] = v;
                        }
                    },
                    [&] { manager.store().registerVariable(testsupport::intVariable(own)); },
                    [&] { manager.log(zobase::LL_INFO, "racing", instance, own); },
                    [&] { manager.getAlertProxy("alarm", "racing", instance.name); },
                };
                for (const auto& call : calls) {
                    try {
                        call();
                    } catch (const testhost::InjectedFault&) {
                        ++faults[t];
                    }
                }
            }
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    int failed = 0;
    for (int t = 0; t < THREADS; ++t) {
        failed += faults[t];
        EXPECT_EQ(shared[t], manager.store().find("shared")) << "thread " << t;
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(manager.faults().calls(), static_cast<unsigned long>(THREADS * callsPerThread));
    const std::size_t each = callsPerThread / 5;
    // The failed call did nothing; which kind it hit depends on the interleaving.
    const std::size_t done = manager.storeRequests() + (manager.store().variables().size() - 1) +
                             manager.logLines().size() + manager.alertProxies().size();
    EXPECT_GE(done, 4 * THREADS * each - 1);
    EXPECT_LE(done, 4 * THREADS * each);
}

} // namespace
} // namespace hostthreads
