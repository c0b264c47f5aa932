#include "simulator/run/CycleLoop.h"

#include <time.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "reference-host/Manager.h"
#include "reference-host/VirtualClock.h"
#include "simulator/load/ConfigLoader.h"
#include "simulator/model/Expectation.h"
#include "simulator/model/InputError.h"
#include "simulator/MapperModes.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/report/ProgressLine.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/model/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zologics/Korvane/MapperContract.h"

namespace korvanesim {

using zobase::zologic::IControlLogic;
using zobase::zologic::LogicConfig;

namespace {

// Virtual time starts here rather than at 0 so no clock arithmetic in the
// library meets a zero instant.
const long long START_NS = 1000LL * 1000 * 1000 * 1000;

void addHostVariables(refhost::Manager& manager, const LoadedConfig& config) {
    for (const HostVariableEntry& entry : config.hostVariables) {
        manager.store().add(entry.info);
    }
}

bool mentionsCode(const std::string& text) {
    return text.find("err") != std::string::npos || text.find("mode") != std::string::npos;
}

// Host-wide names bound to an error-code or mode key in any instance.
std::set<std::string> namesBoundToCodeKeys(const LoadedConfig& config) {
    using namespace korvane::mapper;
    static const char* const keys[] = {INPUT_ERROR, OUTPUT_ERROR, MANUAL_ERROR, VALUE_MODE, ERROR_MODE};
    std::set<std::string> names;
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        for (const char* key : keys) {
            boost::optional<std::string> bound = config.boundName(i, key);
            if (bound) {
                names.insert(*bound);
            }
        }
    }
    return names;
}

// Host-wide names bound to one of the mapper's mode settings, with its modes.
std::map<std::string, const MapperModes*> namesBoundToModes(const LoadedConfig& config) {
    std::map<std::string, const MapperModes*> names;
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        for (const MapperModes* modes : {&VALUE_MODES, &ERROR_MODES}) {
            boost::optional<std::string> bound = config.boundName(i, modes->key);
            if (bound) {
                names.emplace(*bound, modes);
            }
        }
    }
    return names;
}

// createLogicInstances gives all or nothing and does not say which instance
// failed; each instance is tried alone on a scratch host to find it.
std::string failingInstance(const zobase::zologic::ILogicFactory& factory, const LoadedConfig& config) {
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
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

const char* levelName(zobase::LogLevel level) {
    switch (level) {
    case zobase::LL_DEBUG:
        return "DEBUG";
    case zobase::LL_INFO:
        return "INFO";
    case zobase::LL_WARNING:
        return "WARNING";
    case zobase::LL_ERROR:
        return "ERROR";
    }
    return "LEVEL?";
}

} // namespace

Simulation::Simulation(const PluginLibrary& library, const LoadedConfig& loaded, const Scenario& run)
    : config(loaded), scenario(run), manager(new refhost::Manager) {
    // The clock must hold the last cycle's time in nanoseconds.
    const long long maxMs = (std::numeric_limits<long long>::max() - START_NS) / 1000000;
    if (scenario.periodMs <= 0 || scenario.cycles < 1 || scenario.cycles - 1 > maxMs / scenario.periodMs) {
        throw InputError(scenario.fileName + ": the run's " + std::to_string(scenario.cycles) +
                         " cycles of " + formatSeconds(scenario.periodMs) +
                         " s go past the virtual clock's end at " + formatSeconds(maxMs) + " s");
    }
    const zobase::zologic::ILogicFactory& factory = *library.factory();
    refhost::virtualclock::enable();
    refhost::virtualclock::setNs(START_NS);
    addHostVariables(*manager, config);
    try {
        logics = factory.createLogicInstances(config.logic, *manager);
    } catch (const std::exception& error) {
        std::string where = failingInstance(factory, config);
        refhost::virtualclock::setNs(START_NS);
        throw InputError(config.fileName + ": " + where +
                         ": the library refused to create the logic: " + error.what());
    }

    traceLayout.title = scenario.title;
    traceLayout.unit = scenario.unit;
    traceLayout.periodMs = scenario.periodMs;
    traceLayout.cycles = scenario.cycles;
    std::set<std::string> codeNames = namesBoundToCodeKeys(config);
    std::map<std::string, const MapperModes*> modeNames = namesBoundToModes(config);
    for (const std::string& name : scenario.record) {
        refhost::HostVariable* variable = manager->store().find(name);
        if (variable == nullptr) {
            throw InputError(scenario.fileName + ": /record: the variable \"" + name +
                             "\" was never registered by the library");
        }
        TraceSeries series;
        series.name = name;
        series.isCode = mentionsCode(name) || codeNames.count(name) != 0;
        auto modes = modeNames.find(name);
        series.modes = modes == modeNames.end() ? nullptr : modes->second;
        recorded.push_back(variable);
        traceLayout.series.push_back(series);
    }
    for (const ScenarioEvent& event : scenario.events) {
        refhost::HostVariable* variable = manager->store().find(event.variable);
        if (variable == nullptr) {
            throw InputError(scenario.fileName + ": /events: the variable \"" + event.variable +
                             "\" was never registered by the library");
        }
        eventTargets.push_back(variable);
        traceLayout.markers.push_back(TraceMarker{event.atMs, event.label});
    }
}

double realSeconds() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Simulation::judgeWith(ExpectationEvaluator& judge) {
    watched.clear();
    for (const std::string& name : judge.watched()) {
        refhost::HostVariable* variable = manager->store().find(name);
        if (variable == nullptr) {
            throw InputError(scenario.fileName + ": /expect: the variable \"" + name +
                             "\" was never registered by the library");
        }
        watched.push_back(variable);
    }
    evaluator = &judge;
}

// What the library scheduled and logged since the last look, at the cycle's time.
void Simulation::reportHappenings(long long nowMs, std::size_t& alertsSeen, std::size_t& linesSeen) {
    const std::vector<refhost::AlertEvent>& alerts = manager->alertEvents();
    for (; alertsSeen < alerts.size(); ++alertsSeen) {
        const refhost::AlertEvent& event = alerts[alertsSeen];
        if (event.kind == refhost::AlertEvent::SCHEDULE) {
            evaluator->alertScheduled(nowMs, event.alertId, event.instanceName ? *event.instanceName : "");
        }
    }
    const std::vector<refhost::LogLine>& lines = manager->logLines();
    for (; linesSeen < lines.size(); ++linesSeen) {
        const refhost::LogLine& line = lines[linesSeen];
        evaluator->logLine(nowMs, levelName(line.level),
                           line.logicName + "/" + line.instanceName + ": " + line.text);
    }
}

Simulation::~Simulation() {
    // The logics go before the manager whose variables they point at.
    logics.clear();
}

void Simulation::run(const std::vector<TraceSink*>& sinks, ProgressLine& progress) {
    std::vector<long long> values(recorded.size());
    const long long periodMs = scenario.periodMs;
    const std::size_t eventCount = scenario.events.size();
    // Look at the wall clock about every 100,000 instance cycles.
    const long long checkEvery =
        std::max<long long>(1, 100000 / static_cast<long long>(std::max<std::size_t>(1, logics.size())));
    long long nextCheck = checkEvery;
    double wallStart = realSeconds();
    progress.start(wallStart);
    std::size_t nextEvent = 0;
    std::size_t alertsSeen = 0;
    std::size_t linesSeen = 0;
    std::vector<zobase::Variant> watchedValues(watched.size());
    for (long long cycle = 0; cycle < scenario.cycles; ++cycle) {
        long long nowMs = cycle * periodMs;
        refhost::virtualclock::setNs(START_NS + nowMs * 1000000LL);
        for (; nextEvent < eventCount && scenario.events[nextEvent].atMs <= nowMs; ++nextEvent) {
            const ScenarioEvent& event = scenario.events[nextEvent];
            refhost::HostVariable& variable = *eventTargets[nextEvent];
            switch (event.kind) {
            case ScenarioEvent::SET:
                variable.hostWrite(event.value);
                break;
            case ScenarioEvent::FORCE:
                variable.forceTo(event.value);
                break;
            case ScenarioEvent::UNFORCE:
                variable.unforce();
                break;
            }
        }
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
        for (std::size_t r = 0; r < recorded.size(); ++r) {
            values[r] = zobase::getVariantAsDigit(recorded[r]->current());
        }
        for (TraceSink* sink : sinks) {
            sink->sample(cycle, nowMs, values.data());
        }
        if (evaluator != nullptr) {
            reportHappenings(nowMs, alertsSeen, linesSeen);
            for (std::size_t w = 0; w < watched.size(); ++w) {
                watchedValues[w] = watched[w]->current();
            }
            evaluator->cycle(nowMs, watchedValues);
        }
        if (cycle + 1 == nextCheck) {
            progress.update(cycle + 1, realSeconds());
            nextCheck += checkEvery;
        }
    }
    wallSeconds = realSeconds() - wallStart;
    progress.finish();
    if (evaluator != nullptr) {
        evaluator->finish();
        markFailures();
    }
}

// Each failure becomes a marker of the plot, among the events in time order.
void Simulation::markFailures() {
    for (std::size_t i = 0; i < evaluator->expectations().size(); ++i) {
        const ExpectationOutcome& outcome = evaluator->outcomes()[i];
        if (outcome.failed) {
            const Expectation& e = evaluator->expectations()[i];
            traceLayout.markers.push_back(TraceMarker{
                outcome.atMs, "failed " + e.pointer + (e.note.empty() ? "" : ": " + e.note), true});
        }
    }
    std::stable_sort(traceLayout.markers.begin(), traceLayout.markers.end(),
                     [](const TraceMarker& a, const TraceMarker& b) { return a.atMs < b.atMs; });
}

RunReport Simulation::report(std::size_t logLinesKept) const {
    RunReport report;
    report.instances = logics.size();
    report.cycles = scenario.cycles;
    report.wallSeconds = wallSeconds;
    report.alertHandles = manager->alertProxies().size();
    for (const refhost::AlertEvent& event : manager->alertEvents()) {
        auto& counts =
            event.kind == refhost::AlertEvent::SCHEDULE ? report.alertsScheduled : report.alertsCancelled;
        ++counts[event.alertId];
    }
    report.logLineCount = manager->logLines().size();
    for (std::size_t i = 0; i < report.logLineCount && i < logLinesKept; ++i) {
        const refhost::LogLine& line = manager->logLines()[i];
        report.firstLogLines.push_back(std::string(levelName(line.level)) + " " + line.logicName + "/" +
                                       line.instanceName + ": " + line.text);
    }
    return report;
}

} // namespace korvanesim
