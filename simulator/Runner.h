#ifndef KORVANE_SIM_RUNNER_H
#define KORVANE_SIM_RUNNER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "simulator/Trace.h"
#include "zobase/src/zologic/IControlLogic.h"

namespace refhost {
class HostVariable;
class Manager;
}

namespace korvanesim {

struct LoadedConfig;
struct Scenario;
class PluginLibrary;
class ProgressLine;

struct RunReport {
    std::size_t instances = 0;
    long long cycles = 0;
    double wallSeconds = 0;
    std::map<std::string, unsigned> alertsScheduled;  // by alert id
    std::map<std::string, unsigned> alertsCancelled;
    std::size_t alertHandles = 0;
    std::size_t logLineCount = 0;
    std::vector<std::string> firstLogLines;  // "LEVEL logic/instance: text"
};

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
    // Runs every cycle and hands each one's sample to every sink.
    void run(const std::vector<TraceSink*>& sinks, ProgressLine& progress);
    // Keeps at most logLinesKept of the log lines' texts.
    RunReport report(std::size_t logLinesKept) const;

private:
    const LoadedConfig& config;
    const Scenario& scenario;
    std::unique_ptr<refhost::Manager> manager;
    std::vector<boost::shared_ptr<zobase::zologic::IControlLogic> > logics;
    std::vector<refhost::HostVariable*> recorded;
    std::vector<refhost::HostVariable*> eventTargets;
    TraceLayout traceLayout;
    double wallSeconds = 0;
};

} // namespace korvanesim

#endif
