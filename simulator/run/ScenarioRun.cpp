#include "simulator/run/ScenarioRun.h"

#include <algorithm>

#include "reference-host/Manager.h"
#include "simulator/model/Scenario.h"
#include "simulator/run/CycleLoop.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "simulator/run/ExpectationFeed.h"
#include "simulator/run/HostBuilder.h"
#include "simulator/run/LogLevelName.h"
#include "simulator/run/ScenarioEvents.h"
#include "simulator/run/TraceRecorder.h"

namespace korvanesim {

namespace {

CyclePlan planOf(const Scenario& scenario) {
    CyclePlan plan;
    plan.periodMs = scenario.periodMs;
    plan.cycles = scenario.cycles;
    plan.source = scenario.fileName;
    return plan;
}

} // namespace

ScenarioRun::ScenarioRun(const PluginLibrary& library, const LoadedConfig& config, const Scenario& run)
    : scenario(run) {
    HostBuilder builder(library, config);
    requireClockRange(planOf(scenario), VIRTUAL_START_NS);
    built = builder.build();
    recorder.reset(new TraceRecorder(*built, scenario));
    events.reset(new ScenarioEvents(*built, scenario));
}

// The sinks go before the host they read.
ScenarioRun::~ScenarioRun() = default;

const TraceLayout& ScenarioRun::layout() const { return recorder->layout(); }

void ScenarioRun::judgeWith(ExpectationEvaluator& judge) {
    feed.reset(new ExpectationFeed(*built, judge, scenario.fileName));
    evaluator = &judge;
}

void ScenarioRun::run(const std::vector<TraceSink*>& traceSinks, const std::vector<CycleSink*>& others) {
    for (TraceSink* sink : traceSinks) {
        recorder->attach(*sink);
    }
    std::vector<CycleSink*> sinks{recorder.get()};
    if (feed) {
        sinks.push_back(feed.get());
    }
    sinks.insert(sinks.end(), others.begin(), others.end());
    wallSeconds = CycleLoop(*built, planOf(scenario)).run({events.get()}, sinks);
    if (evaluator != nullptr) {
        markFailures();
    }
}

// Each failure becomes a marker of the plot, among the events in time order.
void ScenarioRun::markFailures() {
    std::vector<TraceMarker>& markers = recorder->layout().markers;
    for (std::size_t i = 0; i < evaluator->expectations().size(); ++i) {
        const ExpectationOutcome& outcome = evaluator->outcomes()[i];
        if (outcome.failed) {
            const Expectation& e = evaluator->expectations()[i];
            markers.push_back(TraceMarker{
                outcome.atMs, "failed " + e.pointer + (e.note.empty() ? "" : ": " + e.note), true});
        }
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const TraceMarker& a, const TraceMarker& b) { return a.atMs < b.atMs; });
}

RunReport ScenarioRun::report(std::size_t logLinesKept) const {
    const refhost::Manager& manager = built->manager();
    RunReport report;
    report.instances = built->logics().size();
    report.cycles = scenario.cycles;
    report.wallSeconds = wallSeconds;
    report.alertHandles = manager.alertProxies().size();
    for (const refhost::AlertEvent& event : manager.alertEvents()) {
        auto& counts =
            event.kind == refhost::AlertEvent::SCHEDULE ? report.alertsScheduled : report.alertsCancelled;
        ++counts[event.alertId];
    }
    report.logLineCount = manager.logLines().size();
    for (std::size_t i = 0; i < report.logLineCount && i < logLinesKept; ++i) {
        const refhost::LogLine& line = manager.logLines()[i];
        report.firstLogLines.push_back(std::string(levelName(line.level)) + " " + line.logicName + "/" +
                                       line.instanceName + ": " + line.text);
    }
    return report;
}

} // namespace korvanesim
