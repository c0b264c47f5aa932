/*
 * Builds a host for one scenario, wires the input sources and sinks to it, and turns what they
 * gathered into a report. The constructor makes the parts that do not depend on judging, while
 * judgeWith adds the evaluator's feed and so has to come before run or lane. run hands plan and
 * lane to the lockstep loop and then calls finished, which stores the wall time and adds failed
 * expectations to the plot's markers. The recorder's layout and the failure tally are read back
 * afterwards.
 */
#include "simulator/run/ScenarioRun.h"

#include <algorithm>

#include "reference-host/Manager.h"
#include "simulator/model/Scenario.h"
#include "hostkit/CycleLoop.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "simulator/run/ExpectationFeed.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/LogLevelName.h"
#include "simulator/run/LogicFailures.h"
#include "simulator/run/ScenarioEvents.h"
#include "simulator/run/TraceRecorder.h"
#include "simulator/run/TrendReplay.h"

namespace korvanesim {

ScenarioRun::ScenarioRun(const korvanekit::PluginLibrary& library, const korvanekit::LoadedConfig& config, const Scenario& run,
                         std::vector<korvanekit::HostVariableEntry>* releasedHostVariables)
    : scenario(run) {
    korvanekit::HostBuilder builder(library, config);
    // On the recorded readings themselves: a logic that truncates its clock
    // (to milliseconds, to seconds) then sees what it saw live.
    const long long startNs = scenario.cyclesFollowClock ? scenario.firstClockNs : korvanekit::VIRTUAL_START_NS;
    // The range is checked before the build, so cycles that do not fit are refused without a host
    // being made. replay is still null here, so this plan carries no clock.
    korvanekit::requireClockRange(plan(), startNs);
    built = builder.build(startNs, {}, releasedHostVariables);
    recorder.reset(new TraceRecorder(*built, scenario));
    if (scenario.trend) {
        replay.reset(new TrendReplay(*built, *scenario.trend, scenario.fileName));
    }
    events.reset(new ScenarioEvents(*built, scenario));
    // The count bounds the instance indexes the tally accepts, so it is taken from the host as
    // built.
    failures.reset(new LogicFailures(built->logics().size()));
}

korvanekit::CyclePlan ScenarioRun::plan() const {
    korvanekit::CyclePlan cycles;
    cycles.periodMs = scenario.periodMs;
    cycles.cycles = scenario.cycles;
    cycles.source = scenario.fileName;
    cycles.clock = scenario.cyclesFollowClock ? replay.get() : nullptr;
    return cycles;
}

// The sinks go before the host they read.
ScenarioRun::~ScenarioRun() = default;

const TraceLayout& ScenarioRun::layout() const { return recorder->layout(); }

void ScenarioRun::judgeWith(ExpectationEvaluator& judge) {
    // The feed keeps a reference to judge, and finished reads it again through evaluator, so judge
    // has to outlive both uses.
    feed.reset(new ExpectationFeed(*built, judge, scenario.fileName));
    evaluator = &judge;
}

void ScenarioRun::run(const std::vector<TraceSink*>& traceSinks, const std::vector<korvanekit::CycleSink*>& others) {
    finished(korvanekit::runLockstep(plan(), {lane(traceSinks, others)}));
}

korvanekit::Lane ScenarioRun::lane(const std::vector<TraceSink*>& traceSinks, const std::vector<korvanekit::CycleSink*>& others) {
    // Each call attaches again, so calling lane twice with the same sinks would have them sampled
    // twice a cycle.
    for (TraceSink* sink : traceSinks) {
        recorder->attach(*sink);
    }
    std::vector<korvanekit::CycleSink*> sinks{recorder.get(), failures.get()};
    if (feed) {
        sinks.push_back(feed.get());
    }
    sinks.insert(sinks.end(), others.begin(), others.end());
    // The recording first: at one instant a hand-written event wins.
    std::vector<korvanekit::InputSource*> sources;
    if (replay) {
        sources.push_back(replay.get());
    }
    sources.push_back(events.get());
    // The lane gets plain pointers to parts this run owns, so the run has to outlive the loop.
    return korvanekit::Lane{built.get(), sources, sinks};
}

void ScenarioRun::finished(double wall) {
    wallSeconds = wall;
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
    // Failures were appended behind the events, and the stable sort keeps that order at equal
    // times: an event and a failure both at 2000 ms stay event first.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const TraceMarker& a, const TraceMarker& b) { return a.atMs < b.atMs; });
}

std::vector<std::string> ScenarioRun::logicFailures() const { return failures->lines(); }

RunReport ScenarioRun::report(std::size_t logLinesKept) const {
    const refhost::Manager& manager = built->manager();
    RunReport report;
    report.instances = built->logics().size();
    // The planned number of cycles, not a count of those run.
    report.cycles = scenario.cycles;
    report.lastCycleMs = recorder->lastCycleMs();
    report.wallSeconds = wallSeconds;
    report.alertHandles = manager.alertProxies().size();
    for (const auto& count : manager.alertCounts()) {
        // An alert id with nothing scheduled gets no entry, so a reader of the map has to take a
        // missing id as zero.
        if (count.second.scheduled != 0) {
            report.alertsScheduled[count.first] = count.second.scheduled;
        }
        if (count.second.cancelled != 0) {
            report.alertsCancelled[count.first] = count.second.cancelled;
        }
    }
    if (replay) {
        report.recordings.push_back(replay->report());
    }
    report.logLineCount = manager.logLineCount();
    // With 5 lines stored and logLinesKept 2, two texts are kept, while logLineCount is still the
    // manager's own count.
    for (std::size_t i = 0; i < manager.logLines().size() && i < logLinesKept; ++i) {
        const refhost::LogLine& line = manager.logLines()[i];
        report.firstLogLines.push_back(std::string(korvanekit::levelName(line.level)) + " " + line.logicName + "/" +
                                       line.instanceName + ": " + line.text);
    }
    return report;
}

} // namespace korvanesim
