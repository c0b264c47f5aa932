/*
 * Runs a scenario against logic instances made by the plug-in's factory, in virtual time, and
 * collects the trace, alerts and log lines in a report. The logics and the host variables they use
 * live on one manager. Each cycle sets the clock, applies the events that are due, calls each
 * logic in turn and then samples the recorded variables. Failures of the library and names it
 * never registered end the run with an InputError that says where in the input the cause lies.
 */
#include "simulator/Runner.h"

#include <time.h>

#include "reference-host/Manager.h"
#include "reference-host/VirtualClock.h"
#include "simulator/ConfigLoader.h"
#include "simulator/InputError.h"
#include "simulator/PluginLibrary.h"
#include "simulator/ScenarioLoader.h"
#include "simulator/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace korvanesim {

using zobase::zologic::IControlLogic;
using zobase::zologic::LogicConfig;

namespace {

// Virtual time starts here rather than at 0 so no clock arithmetic in the
// library meets a zero instant.
const long long START_NS = 1000LL * 1000 * 1000 * 1000;

typedef std::vector<boost::shared_ptr<IControlLogic> > Logics;

void addHostVariables(refhost::Manager& manager, const LoadedConfig& config) {
    for (const HostVariableEntry& entry : config.hostVariables) {
        manager.store().add(entry.info);
    }
}

// A plain substring test, so a name containing "model" counts as well.
bool mentionsCode(const std::string& text) {
    return text.find("err") != std::string::npos || text.find("mode") != std::string::npos;
}

// Declaration keys bound to a host-wide name in any instance.
bool boundToCodeKey(const LoadedConfig& config, const std::string& name) {
    static const char* const keys[] = {"input.t.err", "output.t.err", "setting.t.manual.err",
                                       "setting.t.value.mode", "setting.t.err.mode"};
    // One match in any instance is enough, since the same host variable may be bound in several.
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        for (const char* key : keys) {
            boost::optional<std::string> bound = config.boundName(i, key);
            if (bound && *bound == name) {
                return true;
            }
        }
    }
    return false;
}

// createLogicInstances gives all or nothing and does not say which instance
// failed; each instance is tried alone on a scratch host to find it.
std::string failingInstance(const zobase::zologic::ILogicFactory& factory, const LoadedConfig& config) {
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        // Each trial keeps the shared header and section but holds a single instance, on a new
        // manager, so that nothing registered by one trial meets the next. If every instance
        // succeeds alone, the failure lies in their combination and the plain "/instances" is
        // returned.
        LogicConfig single;
        single.header = config.logic.header;
        single.section = config.logic.section;
        single.instances.push_back(config.logic.instances[i]);
        refhost::Manager scratch;
        addHostVariables(scratch, config);
        try {
            factory.createLogicInstances(single, scratch);
        } catch (...) {
            return "/instances/" + std::to_string(i) + " (\"" + config.logic.instances[i].name + "\")";
        }
    }
    return "/instances";
}

// CLOCK_MONOTONIC is the virtual clock in this process; the real time the
// run took is read from another clock.
double realSeconds() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const char* levelName(zobase::LogLevel level) {
    switch (level) {
    case zobase::LL_DEBUG: return "DEBUG";
    case zobase::LL_INFO: return "INFO";
    case zobase::LL_WARNING: return "WARNING";
    case zobase::LL_ERROR: return "ERROR";
    }
    // Reached only by a value outside the enumerators above.
    return "LEVEL?";
}

} // namespace

RunReport runScenario(const PluginLibrary& library, const LoadedConfig& config,
                      const Scenario& scenario) {
    const zobase::zologic::ILogicFactory& factory = *library.factory();
    // The clock is set before the factory is called, so that time read while the logics are being
    // created is already virtual.
    refhost::virtualclock::enable();
    refhost::virtualclock::setNs(START_NS);
    refhost::Manager manager;
    addHostVariables(manager, config);

    // Declared after manager, so that if an exception leaves this function the logics are
    // destroyed first, the same order that the clear() at the end gives a normal run.
    Logics logics;
    try {
        logics = factory.createLogicInstances(config.logic, manager);
    } catch (const std::exception& error) {
        std::string where = failingInstance(factory, config);
        refhost::virtualclock::setNs(START_NS);
        throw InputError(config.fileName + ": " + where + ": the library refused to create the logic: " +
                         error.what());
    }

    struct Recorded {
        refhost::HostVariable* variable;
        std::size_t series;
    };
    RunReport report;
    report.instances = logics.size();
    report.cycles = scenario.cycles;
    report.trace.title = scenario.title;
    std::vector<Recorded> recorded;
    // Names are looked up only now because the library registers its variables while the logics
    // are created. The pointers found here are used in every cycle, so the loop does no search by
    // name.
    for (const std::string& name : scenario.record) {
        refhost::HostVariable* variable = manager.store().find(name);
        if (variable == nullptr) {
            throw InputError(scenario.fileName + ": /record: the variable \"" + name +
                             "\" was never registered by the library");
        }
        TraceSeries series;
        series.name = name;
        series.isCode = mentionsCode(name) || boundToCodeKey(config, name);
        series.values.reserve(static_cast<std::size_t>(scenario.cycles));
        // The index of the series pushed next is stored and not its address, since push_back may
        // move the earlier ones.
        recorded.push_back(Recorded{variable, report.trace.series.size()});
        report.trace.series.push_back(series);
    }
    std::vector<refhost::HostVariable*> eventTargets;
    for (const ScenarioEvent& event : scenario.events) {
        refhost::HostVariable* variable = manager.store().find(event.variable);
        if (variable == nullptr) {
            throw InputError(scenario.fileName + ": /events: the variable \"" + event.variable +
                             "\" was never registered by the library");
        }
        // Kept in step with scenario.events: entry n is the target of event n, which the loop
        // relies on.
        eventTargets.push_back(variable);
        report.trace.markers.push_back(TraceMarker{event.atMs, event.label});
    }
    report.trace.timesMs.reserve(static_cast<std::size_t>(scenario.cycles));

    double wallStart = realSeconds();
    std::size_t nextEvent = 0;
    for (long long cycle = 0; cycle < scenario.cycles; ++cycle) {
        // Time is computed from the cycle number: with a period of 100 ms, cycle 3 is at 300 ms
        // and the clock stands at START_NS + 300000000.
        long long nowMs = cycle * scenario.periodMs;
        refhost::virtualclock::setNs(START_NS + nowMs * 1000000LL);
        // Events must be sorted by atMs, because nextEvent only moves forward and the loop stops
        // at the first one not yet due. With a period of 100 ms, an event at 250 takes effect in
        // the cycle at 300, before the logics run; several due together are applied in list order,
        // so the last write wins. One later than the final cycle is not applied, though its marker
        // is in the trace.
        for (; nextEvent < scenario.events.size() && scenario.events[nextEvent].atMs <= nowMs; ++nextEvent) {
            const ScenarioEvent& event = scenario.events[nextEvent];
            refhost::HostVariable& variable = *eventTargets[nextEvent];
            switch (event.kind) {
            case ScenarioEvent::SET: variable.hostWrite(event.value); break;
            case ScenarioEvent::FORCE: variable.forceTo(event.value); break;
            case ScenarioEvent::UNFORCE: variable.unforce(); break;
            }
        }
        // The logics run in the order the factory returned them, so a later one can see what an
        // earlier one wrote in the same cycle. The error message uses the same index for the
        // configuration's instances.
        for (std::size_t i = 0; i < logics.size(); ++i) {
            try {
                logics[i]->callLogic();
            } catch (const std::exception& error) {
                throw InputError(config.fileName + ": /instances/" + std::to_string(i) + " (\"" +
                                 config.logic.instances[i].name + "\"): the cycle at " +
                                 formatSeconds(nowMs) + " s of " + scenario.fileName +
                                 " failed in the library: " + error.what());
            }
        }
        // One time and one value per series are added in each cycle, which keeps all the lengths
        // equal, as formatCsvTrace() needs.
        report.trace.timesMs.push_back(nowMs);
        for (const Recorded& r : recorded) {
            report.trace.series[r.series].values.push_back(zobase::getVariantAsDigit(r.variable->current()));
        }
    }
    // Covers the cycles only, not the creation of the logics or the lookups.
    report.wallSeconds = realSeconds() - wallStart;

    report.alertHandles = manager.alertProxies().size();
    // Totals per alert id; an event of any kind but SCHEDULE goes to the cancelled ones.
    for (const refhost::AlertEvent& event : manager.alertEvents()) {
        auto& counts = event.kind == refhost::AlertEvent::SCHEDULE ? report.alertsScheduled
                                                                    : report.alertsCancelled;
        ++counts[event.alertId];
    }
    for (const refhost::LogLine& line : manager.logLines()) {
        report.logLines.push_back(std::string(levelName(line.level)) + " " + line.logicName + "/" +
                                  line.instanceName + ": " + line.text);
    }
    // The logics go before the manager whose variables they point at.
    logics.clear();
    return report;
}

} // namespace korvanesim
