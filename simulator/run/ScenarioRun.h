#ifndef KORVANE_SIM_SCENARIO_RUN_H
#define KORVANE_SIM_SCENARIO_RUN_H

#include <cstddef>
#include <memory>
#include <vector>

#include "simulator/model/RunReport.h"
#include "simulator/model/Trace.h"
#include "hostkit/CycleLoop.h"

namespace korvanekit {
class BuiltHost;
class CycleSink;
class PluginLibrary;
struct HostVariableEntry;
struct LoadedConfig;
}

namespace korvanesim {

class ExpectationEvaluator;
class ExpectationFeed;
class LogicFailures;
class ScenarioEvents;
class TraceRecorder;
class TrendReplay;
struct Scenario;

// A scenario on a host of its own: the host built, the scenario's events as
// its input source, its record as the trace, and, when judged, its
// expectations. What the library throws while the host is built becomes an
// InputError carrying the library's own located text; what an instance
// throws in a cycle is that instance's failure (logicFailures), and the run goes on. The library, configuration and
// scenario must outlive it.
class ScenarioRun {
public:
    // Refuses, in this order: a library that does not support the
    // configuration, cycles past the virtual clock's end, a creation the
    // library refuses, a recorded and then an event's variable no one registered.
    // releasedHostVariables: see HostBuilder::build, for a configuration built once.
    ScenarioRun(const korvanekit::PluginLibrary& library, const korvanekit::LoadedConfig& config, const Scenario& scenario,
                std::vector<korvanekit::HostVariableEntry>* releasedHostVariables = nullptr);
    ~ScenarioRun();
    ScenarioRun(const ScenarioRun&) = delete;
    ScenarioRun& operator=(const ScenarioRun&) = delete;

    const TraceLayout& layout() const;
    korvanekit::BuiltHost& host() { return *built; }
    // Has the run show every cycle, alert schedule and log line to evaluator,
    // and mark its failures for the plot; refuses a watched variable no one registered.
    void judgeWith(ExpectationEvaluator& evaluator);
    // Runs every cycle; the trace sinks take each one's sample, then the
    // evaluator, then the other sinks (a progress line) are told.
    void run(const std::vector<TraceSink*>& traceSinks, const std::vector<korvanekit::CycleSink*>& others);
    // The same as parts, for runs in lockstep (runLockstep): the plan, this
    // run's lane with the sinks attached as run() would, and what follows the loop.
    korvanekit::CyclePlan plan() const;
    korvanekit::Lane lane(const std::vector<TraceSink*>& traceSinks, const std::vector<korvanekit::CycleSink*>& others);
    void finished(double wallSeconds);
    // A line for each instance that threw in the run ("error: the instance
    // ... failed in its cycle at ..."); the run went on past them, and any
    // makes the run a failure.
    std::vector<std::string> logicFailures() const;
    // Keeps at most logLinesKept of the log lines' texts.
    RunReport report(std::size_t logLinesKept) const;

private:
    void markFailures();

    const Scenario& scenario;
    std::unique_ptr<korvanekit::BuiltHost> built;
    std::unique_ptr<TraceRecorder> recorder;
    std::unique_ptr<TrendReplay> replay;
    std::unique_ptr<ScenarioEvents> events;
    ExpectationEvaluator* evaluator = nullptr;
    std::unique_ptr<ExpectationFeed> feed;
    std::unique_ptr<LogicFailures> failures;
    double wallSeconds = 0;
};

} // namespace korvanesim

#endif
