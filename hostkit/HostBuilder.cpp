#include "hostkit/HostBuilder.h"

#include <malloc.h>

#include <algorithm>
#include <exception>

#include "reference-host/FreshHeap.h"
#include "reference-host/Manager.h"
#include "reference-host/VariableArena.h"
#include "reference-host/VisitOrder.h"
#include "reference-host/VirtualClock.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/SupportCheck.h"
#include "hostkit/ThrownText.h"

namespace korvanekit {

using zobase::zologic::LogicConfig;

namespace {

// The reference host's variables as the store lays them out.
constexpr std::size_t ROOM_BYTES = (sizeof(refhost::HostVariable) + refhost::VariableArena::GRAIN - 1) /
                                   refhost::VariableArena::GRAIN * refhost::VariableArena::GRAIN;
// The lines asked for ahead from a logic object on: a mapper's is seven, and
// its two copy lists follow it when it was built on a fresh heap.
constexpr std::size_t LOGIC_LINES = 8;

// Each instance's variables side by side, in the order its cycle visits them.
void planPlacement(refhost::Manager& manager, const LoadedConfig& config) {
    bool first = true;
    for (const LogicConfig::InstanceDefinition& instance : config.logic.instances) {
        const std::vector<std::string> names = refhost::visitOrder(instance, config.logic.section);
        if (first) {
            // A fleet repeats one room: the first instance's names, times the
            // instances, size the store's index once instead of by doubling.
            // Its visited names include its host variables.
            manager.store().reserve(
                std::max(config.hostVariables.size(), names.size() * config.logic.instances.size()));
            first = false;
        }
        manager.store().planPlacement(names);
    }
}

// The host variables as registered, for a scratch host once their
// descriptions may be gone.
std::vector<const refhost::HostVariable*> addHostVariables(refhost::Manager& manager, const LoadedConfig& config) {
    std::vector<const refhost::HostVariable*> added;
    added.reserve(config.hostVariables.size());
    for (const HostVariableEntry& entry : config.hostVariables) {
        added.push_back(&manager.store().add(entry.info));
    }
    return added;
}

// createLogicInstances gives all or nothing and does not say which instance
// failed; each instance is tried alone on a scratch host to find it.
std::string failingInstance(const zobase::zologic::ILogicFactory& factory, const LoadedConfig& config,
                            const std::vector<const refhost::HostVariable*>& hostVariables) {
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        LogicConfig single;
        single.header = config.logic.header;
        single.section = config.logic.section;
        single.instances.push_back(config.logic.instances[i]);
        refhost::Manager scratch;
        for (const refhost::HostVariable* variable : hostVariables) {
            scratch.store().add(variable->description());
        }
        try {
            factory.createLogicInstances(single, scratch);
        } catch (...) {
            return "/instances/" + std::to_string(i) + " (\"" + config.logic.instances[i].name + "\")";
        }
    }
    return "/instances";
}

} // namespace

BuiltHost::BuiltHost(const LoadedConfig& config, long long startNs, std::unique_ptr<refhost::Manager> manager)
    : loaded(config), start(startNs), host(std::move(manager)) {
    host->setListeners(&latest, &latest);
}

BuiltHost::~BuiltHost() {
    // The logics go before the manager whose variables they point at.
    created.clear();
}

refhost::HostVariable* BuiltHost::variable(const std::string& name) const { return host->store().find(name); }

refhost::HostVariable& BuiltHost::registered(const std::string& name, const std::string& where) const {
    refhost::HostVariable* found = variable(name);
    if (found == nullptr) {
        throw InputError(where + ": the variable \"" + name + "\" was never registered by the library");
    }
    return *found;
}

void BuiltHost::collectVisited() {
    const LogicConfig& logic = loaded.logic;
    runsFrom.reserve(logic.instances.size() + 1);
    for (const LogicConfig::InstanceDefinition& instance : logic.instances) {
        runsFrom.push_back(static_cast<std::uint32_t>(visitedRuns.size()));
        const std::size_t first = visitedRuns.size();
        for (const refhost::Visit& visit : refhost::visits(instance, logic.section)) {
            const char* place = reinterpret_cast<const char*>(variable(visit.name));
            if (place == nullptr) {
                continue;
            }
            bool visitedBefore = false;
            for (std::size_t r = first; r < visitedRuns.size() && !visitedBefore; ++r) {
                const VisitedRun& run = visitedRuns[r];
                visitedBefore = place >= run.first && place < run.first + run.count * ROOM_BYTES;
            }
            if (visitedBefore) {
                continue; // the first place counts
            }
            const std::uint32_t use = static_cast<std::uint32_t>(visit.use);
            if (visitedRuns.size() > first) {
                VisitedRun& last = visitedRuns.back();
                if (last.count < VisitedRun::MOST && place == last.first + last.count * ROOM_BYTES) {
                    last.uses |= use << (2 * last.count);
                    ++last.count;
                    continue;
                }
            }
            visitedRuns.push_back(VisitedRun{place, 1, use});
        }
    }
    runsFrom.push_back(static_cast<std::uint32_t>(visitedRuns.size()));
    visitedRuns.shrink_to_fit();
}

void BuiltHost::prefetchInstance(std::size_t instance) const {
    const char* object = reinterpret_cast<const char*>(created[instance].get());
    for (std::size_t line = 0; line < LOGIC_LINES; ++line) {
        __builtin_prefetch(object + line * 64);
    }
    for (std::uint32_t r = runsFrom[instance]; r < runsFrom[instance + 1]; ++r) {
        const VisitedRun& run = visitedRuns[r];
        for (std::uint32_t k = 0; k < run.count; ++k) {
            const auto* visited = reinterpret_cast<const refhost::HostVariable*>(run.first + k * ROOM_BYTES);
            const refhost::VisitUse use = run.use(k);
            if (use == refhost::VisitUse::COPIED_FROM) {
                visited->prefetchValue();
            } else if (use == refhost::VisitUse::READ) {
                visited->prefetchRead();
            } else {
                visited->prefetchWritten();
            }
        }
    }
}

refhost::HostVariable* BuiltHost::variable(std::size_t instance, const std::string& key) const {
    if (instance >= loaded.logic.instances.size()) {
        return nullptr;
    }
    boost::optional<std::string> name = loaded.boundName(instance, key);
    return name ? variable(*name) : nullptr;
}

HostBuilder::HostBuilder(const PluginLibrary& plugin, const LoadedConfig& loaded)
    : library(plugin), config(loaded) {
    requireSupported(*library.factory(), config);
}

std::unique_ptr<BuiltHost> HostBuilder::build(
    long long startNs, const std::function<std::unique_ptr<refhost::Manager>()>& makeManager,
    std::vector<HostVariableEntry>* released) const {
    const zobase::zologic::ILogicFactory& factory = *library.factory();
    std::unique_ptr<refhost::Manager> manager = makeManager ? makeManager() : nullptr;
    if (!manager) {
        manager.reset(new refhost::Manager(BuiltHost::LOG_LINES_KEPT, 0));
    }
    std::unique_ptr<BuiltHost> built(new BuiltHost(config, startNs, std::move(manager)));
    refhost::virtualclock::enable();
    refhost::virtualclock::setNs(startNs);
    planPlacement(*built->host, config);
    const std::vector<const refhost::HostVariable*> hostVariables = addHostVariables(*built->host, config);
    if (released != nullptr) {
        // A fleet's are a few hundred megabytes, given back before the logics' heap grows.
        std::vector<HostVariableEntry>().swap(*released);
        // With the loader's lists freed as they grew, the heap now holds free
        // pages that the little made later on this thread leaves and the logics'
        // heap of their own never reuses: they go back to the system (a few
        // milliseconds for 100,000 instances).
        malloc_trim(0);
    }
    try {
        // Apart from the loader's freed holes, each logic's object, copy lists
        // and state lie together, one instance after the other, and the
        // cycle's look-ahead over the object reaches the lists as well.
        refhost::onFreshHeap([&] { built->created = factory.createLogicInstances(config.logic, *built->host); });
    } catch (...) {
        std::string text = thrownText("createLogicInstances");
        std::string where = failingInstance(factory, config, hostVariables);
        refhost::virtualclock::setNs(startNs);
        throw InputError(config.fileName + ": " + where +
                         ": the library refused to create the logic: " + text);
    }
    built->collectVisited();
    return built;
}

} // namespace korvanekit
