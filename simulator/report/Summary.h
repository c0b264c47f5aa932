#ifndef KORVANE_SIM_SUMMARY_H
#define KORVANE_SIM_SUMMARY_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

namespace korvanekit {
struct LoadedConfig;
}

namespace korvanesim {

struct Scenario;
struct RunReport;

// The loaded plug-in, as the summary names it.
struct LibraryFacts {
    std::string path;
    std::string version; // the factory's
    std::string zobaseVersion;
    std::string build; // "build-id ..., commit ...", as korvanekit::buildText gives it
};

// Where the run's outputs went.
struct SummaryOutputs {
    boost::optional<std::string> csv; // "-" for standard output
    boost::optional<std::string> plot;
    long long everyMs = 0; // 0: a CSV row for every cycle
};

struct SummaryFacts {
    const LibraryFacts& library;
    const korvanekit::LoadedConfig& config;
    const Scenario& scenario;
    const RunReport& report;
    const SummaryOutputs& outputs;
    bool traceToStdout;
};

// Log lines shown in the summary; the rest are counted.
const std::size_t LOG_LINES_SHOWN = 20;

// "\"unavailable\" ×3, \"unknown\" ×1", with how many more of other kinds.
std::string formatTextsMet(const std::vector<std::pair<std::string, long long>>& met, long long others);
// The lines a recording's reader passed over, by why ("2 before the header, 1 empty"); "" for none.
std::string formatPassedOver(long long beforeHeader, long long annotations, long long repeatedHeaders, long long empty);

// What ran, the alerts scheduled and cancelled, the log lines, and where the outputs are.
std::string formatSummary(const SummaryFacts& facts);

} // namespace korvanesim

#endif
