#ifndef KORVANE_SIM_SUMMARY_H
#define KORVANE_SIM_SUMMARY_H

#include <cstddef>
#include <string>

namespace korvanesim {

class PluginLibrary;
struct LoadedConfig;
struct Scenario;
struct RunReport;
struct Options;

struct SummaryFacts {
    const PluginLibrary& library;
    const LoadedConfig& config;
    const Scenario& scenario;
    const RunReport& report;
    const Options& options;
    bool traceToStdout;
};

// Log lines shown in the summary; the rest are counted.
const std::size_t LOG_LINES_SHOWN = 20;

// What ran, the alerts scheduled and cancelled, the log lines, and where the outputs are.
std::string formatSummary(const SummaryFacts& facts);

} // namespace korvanesim

#endif
