#ifndef KORVANE_SIM_RUNNER_H
#define KORVANE_SIM_RUNNER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "simulator/model/Trace.h"
#include "zobase/src/zologic/IControlLogic.h"

namespace refhost {
class HostVariable;
class Manager;
} // namespace refhost

namespace korvanesim {

struct LoadedConfig;
struct Scenario;
class PluginLibrary;
class ProgressLine;
class ExpectationEvaluator;

struct RunReport {
    std::size_t instances = 0;
    long long cycles = 0;
    double wallSeconds = 0;
    std::map<std::string, unsigned> alertsScheduled; // by alert id
    std::map<std::string, unsigned> alertsCancelled;
    std::size_t alertHandles = 0;
    std::size_t logLineCount = 0;
    std::vector<std::string> firstLogLines; // "LEVEL logic/instance: text"
};

// Seconds of real time: CLOCK_MONOTONIC is the virtual clock in this process,
// so wall-clock figures come from another clock.
double realSeconds();

// The host (its variables, the manager) with every instance created through
// the factory, ready to drive the cycles in virtual time. Everything the
// library throws becomes an InputError carrying the library's own located text.
class Simulation {
public:
    Simulation(const PluginLibrary& library, const LoadedConfig& config, const Scenario& scenario);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    const TraceLayout& layout() const { return traceLayout; }
    // The host the logics were created on, with every variable they bound.
    refhost::Manager& host() { return *manager; }
    // Has the run show every cycle, alert schedule and log line to evaluator,
    // and mark its failures for the plot.
    void judgeWith(ExpectationEvaluator& evaluator);
    // Runs every cycle and hands each one's sample to every sink.
    void run(const std::vector<TraceSink*>& sinks, ProgressLine& progress);
    // Keeps at most logLinesKept of the log lines' texts.
    RunReport report(std::size_t logLinesKept) const;

private:
    void reportHappenings(long long nowMs, std::size_t& alertsSeen, std::size_t& linesSeen);
    void markFailures();

    const LoadedConfig& config;
    const Scenario& scenario;
    std::unique_ptr<refhost::Manager> manager;
    std::vector<boost::shared_ptr<zobase::zologic::IControlLogic>> logics;
    std::vector<refhost::HostVariable*> recorded;
    std::vector<refhost::HostVariable*> eventTargets;
    ExpectationEvaluator* evaluator = nullptr;
    std::vector<refhost::HostVariable*> watched;
    TraceLayout traceLayout;
    double wallSeconds = 0;
};

} // namespace korvanesim

#endif
