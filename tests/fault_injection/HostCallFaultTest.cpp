// Every host call the library makes, failed in turn: for each k the k-th call
// throws while a five-instance configuration is created and run for three
// cycles. The fault must reach the caller unchanged, a failed creation leaves
// no logic behind, the store's lock is never left held by the library, and
// firstCall stays true until a cycle of that logic has completed. Leaks show
// in the sanitizer build.
#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "FiveInstanceConfig.h"
#include "ProbeLogic.h"
#include "tests/support/host/FaultInjector.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/zologic/LogicFactory.h"
#include "zologics/Korvane/EntryPoints.h"
#include "zologics/Korvane/Logic.h"

namespace {

using zobase::zologic::IControlLogic;
using zobase::zologic::ILogicFactory;
using zobase::zologic::LogicConfig;
using zobase::zologic::LogicFactory;

const int CYCLES = 3;
const char* const FAULT_TEXT = "injected fault at ";

using faulttest::ProbeJournal;
using faulttest::ProbeLogic;

// Logics a factory made, watched without keeping them alive.
struct Watch {
    std::vector<boost::weak_ptr<IControlLogic>> made;
    ProbeJournal* journal = nullptr;
    // Whether the logics of a creation that fails are watched too.
    bool seesFailedCreation = true;
};

// One way of obtaining a factory; each run gets a fresh one bound to its watch.
struct FactoryKind {
    const char* name;
    std::function<boost::shared_ptr<ILogicFactory>(Watch&)> make;
    std::set<std::string> sites; // the host calls this kind must reach
};

void PrintTo(const FactoryKind& kind, std::ostream* stream) { *stream << kind.name; }

GetLogicFactoryFunction pluginEntryPoint() {
    static void* handle = dlopen(KORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<GetLogicFactoryFunction>(dlsym(handle, "getLogicFactory"));
}

const std::set<std::string> MAPPER_SITES = {
    "getVariableStore", "registerVariable", "findVariable", "getAlertProxy", "setValue", "lock", "unlock"};

std::set<std::string> withLog(std::set<std::string> sites) {
    sites.insert("log");
    return sites;
}

// A mapper-type factory whose creator records every logic it makes in watch.
template <typename MakeLogic>
boost::shared_ptr<ILogicFactory> watchingFactory(Watch& watch, MakeLogic makeLogic) {
    return boost::make_shared<LogicFactory>(
        korvane::mapper::TYPE, korvane::mapper::VERSION,
        [&watch, makeLogic](const LogicConfig::ConfigSection& section,
                            const LogicConfig::InstanceDefinition& instance,
                            const LogicConfig::HeaderInfo& header, zobase::IZoManager& manager) {
            boost::shared_ptr<IControlLogic> logic = makeLogic(section, instance, manager, header);
            watch.made.push_back(logic);
            return logic;
        });
}

// The plug-in's own factory, watched from outside: only the logics it hands
// out can be seen. Those of a failed creation never leave it; one kept alive
// there would be a leak, which the sanitizer build reports.
class HandedOutWatch : public ILogicFactory {
public:
    HandedOutWatch(const boost::shared_ptr<ILogicFactory>& factory, Watch& watch)
        : factory(factory), watch(watch) {
        watch.seesFailedCreation = false;
    }
    bool isSupported(const LogicConfig& config) const override { return factory->isSupported(config); }
    std::vector<boost::shared_ptr<IControlLogic>> createLogicInstances(
        const LogicConfig& config, zobase::IZoManager& manager) const override {
        std::vector<boost::shared_ptr<IControlLogic>> logics = factory->createLogicInstances(config, manager);
        watch.made.insert(watch.made.end(), logics.begin(), logics.end());
        return logics;
    }
    std::string getVersion() const override { return factory->getVersion(); }

private:
    boost::shared_ptr<ILogicFactory> factory;
    Watch& watch;
};

std::vector<FactoryKind> factoryKinds() {
    return {
        {"plugin",
         [](Watch& watch) {
             GetLogicFactoryFunction entry = pluginEntryPoint();
             if (entry == nullptr) {
                 return boost::shared_ptr<ILogicFactory>();
             }
             return boost::shared_ptr<ILogicFactory>(boost::make_shared<HandedOutWatch>(entry(), watch));
         },
         MAPPER_SITES},
        {"mapper",
         [](Watch& watch) {
             return watchingFactory(
                 watch, [](const LogicConfig::ConfigSection& section,
                           const LogicConfig::InstanceDefinition& instance, zobase::IZoManager& manager,
                           const LogicConfig::HeaderInfo& header) {
                     return boost::make_shared<korvane::Logic>(section, instance, manager, header);
                 });
         },
         MAPPER_SITES},
        {"probe",
         [](Watch& watch) {
             return watchingFactory(watch, [&watch](const LogicConfig::ConfigSection& section,
                                                    const LogicConfig::InstanceDefinition& instance,
                                                    zobase::IZoManager& manager,
                                                    const LogicConfig::HeaderInfo& header) {
                 return boost::make_shared<ProbeLogic>(section, instance, manager, header, *watch.journal);
             });
         },
         withLog(MAPPER_SITES)},
    };
}

// What one run with the k-th call failing showed.
struct RunResult {
    int faults = 0;
    std::string site; // of the fault that was caught
    bool duringCreation = false;
    unsigned long calls = 0; // host calls made in the whole run
};

bool allExpired(const Watch& watch) {
    for (const boost::weak_ptr<IControlLogic>& logic : watch.made) {
        if (!logic.expired()) {
            return false;
        }
    }
    return true;
}

// Catches the injected fault, checks that it arrived as it was thrown and
// returns the site it names.
std::string siteOf(const testhost::InjectedFault& fault) {
    EXPECT_EQ(typeid(testhost::InjectedFault), typeid(fault)) << "the fault was replaced";
    const std::string text = fault.what();
    EXPECT_EQ(0u, text.find(FAULT_TEXT)) << text;
    return text.substr(std::string(FAULT_TEXT).size());
}

RunResult runWithFaultAt(const FactoryKind& kind, unsigned long failingCall) {
    RunResult result;
    testhost::Manager manager;
    faulttest::addBusVariables(manager);
    const LogicConfig config = faulttest::fiveInstanceConfig();
    ProbeJournal journal;
    Watch watch;
    watch.journal = &journal;
    boost::shared_ptr<ILogicFactory> factory = kind.make(watch);
    if (!factory) {
        ADD_FAILURE() << "no factory: " << dlerror();
        return result;
    }
    manager.faults().failAt(failingCall);

    std::vector<boost::shared_ptr<IControlLogic>> logics;
    try {
        logics = factory->createLogicInstances(config, manager);
    } catch (const testhost::InjectedFault& fault) {
        ++result.faults;
        result.site = siteOf(fault);
        result.duringCreation = true;
        EXPECT_TRUE(logics.empty());
        if (watch.seesFailedCreation) {
            EXPECT_TRUE(allExpired(watch)) << "a logic of the failed creation survived";
        }
        EXPECT_EQ(0, journal.alive);
    }
    EXPECT_FALSE(manager.store().isLocked());

    // Per logic: has one of its cycles completed (run through clearing firstCall)?
    std::map<std::string, bool> completed;
    for (int cycle = 0; cycle < CYCLES && !logics.empty(); ++cycle) {
        for (std::size_t index = 0; index < logics.size(); ++index) {
            const std::string instance = config.instances[index].name;
            const std::size_t seenBefore = journal.calls.size();
            const bool firstExpected = !completed[instance];
            try {
                logics[index]->callLogic();
                completed[instance] = true;
            } catch (const testhost::InjectedFault& fault) {
                ++result.faults;
                result.site = siteOf(fault);
                if (result.site == "unlock") {
                    // The host's own unlock failed before releasing; the cycle's
                    // work, clearing firstCall included, was done.
                    EXPECT_TRUE(manager.store().isLocked());
                    manager.store().unlock();
                    completed[instance] = true;
                }
            }
            EXPECT_FALSE(manager.store().isLocked())
                << "the lock was left held after a fault at " << result.site;
            for (std::size_t call = seenBefore; call < journal.calls.size(); ++call) {
                EXPECT_EQ(instance, journal.calls[call].instance);
                EXPECT_EQ(firstExpected, journal.calls[call].firstCall)
                    << instance << " in cycle " << cycle + 1 << ", fault at " << result.site;
            }
        }
    }
    result.calls = manager.faults().calls();
    if (!result.duringCreation) {
        EXPECT_EQ(logics.size(), watch.made.size()) << "the logics are not all watched";
    }
    logics.clear();
    EXPECT_TRUE(allExpired(watch));
    EXPECT_EQ(0, journal.alive);
    return result;
}

class HostCallFaults : public ::testing::TestWithParam<FactoryKind> {};

TEST_P(HostCallFaults, EveryCallFailsInTurnAndIsSurvived) {
    const FactoryKind& kind = GetParam();
    const RunResult clean = runWithFaultAt(kind, 0);
    ASSERT_EQ(0, clean.faults);
    ASSERT_GT(clean.calls, 0u);

    std::set<std::string> sitesHit;
    std::map<std::string, int> bySite;
    int creationFaults = 0;
    for (unsigned long k = 1; k <= clean.calls; ++k) {
        SCOPED_TRACE("fault at host call " + std::to_string(k));
        const RunResult run = runWithFaultAt(kind, k);
        ASSERT_EQ(1, run.faults) << "the fault did not reach the caller";
        sitesHit.insert(run.site);
        ++bySite[run.site];
        creationFaults += run.duringCreation ? 1 : 0;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    const RunResult beyond = runWithFaultAt(kind, clean.calls + 1);
    EXPECT_EQ(0, beyond.faults);

    EXPECT_EQ(kind.sites, sitesHit);
    EXPECT_GT(creationFaults, 0);
    EXPECT_LT(creationFaults, static_cast<int>(clean.calls));
    std::string figures;
    for (const auto& site : bySite) {
        figures += " " + site.first + "=" + std::to_string(site.second);
    }
    RecordProperty("host_calls", static_cast<int>(clean.calls));
    std::printf("[ %s ] %lu host calls failed in turn (%d during creation):%s\n", kind.name, clean.calls,
                creationFaults, figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(FactoryKinds, HostCallFaults, ::testing::ValuesIn(factoryKinds()),
                         [](const ::testing::TestParamInfo<FactoryKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
