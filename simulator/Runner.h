#ifndef KORVANE_SIM_RUNNER_H
#define KORVANE_SIM_RUNNER_H

#include <map>
#include <string>
#include <vector>

#include "simulator/Trace.h"

namespace korvanesim {

struct LoadedConfig;
struct Scenario;
class PluginLibrary;

struct RunReport {
    Trace trace;
    std::size_t instances = 0;
    long long cycles = 0;
    double wallSeconds = 0;
    std::map<std::string, unsigned> alertsScheduled;  // by alert id
    std::map<std::string, unsigned> alertsCancelled;
    std::size_t alertHandles = 0;
    std::vector<std::string> logLines;  // "LEVEL logic/instance: text"
};

// Builds the host (its variables, the manager), creates every instance through
// the factory and drives the cycles in virtual time. Everything the library
// throws becomes an InputError carrying the library's own located text.
RunReport runScenario(const PluginLibrary& library, const LoadedConfig& config,
                      const Scenario& scenario);

} // namespace korvanesim

#endif
