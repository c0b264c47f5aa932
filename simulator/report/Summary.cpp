#include "simulator/report/Summary.h"

#include <algorithm>
#include <cstdio>

#include "hostkit/ConfigLoader.h"
#include "simulator/model/RunReport.h"
#include "simulator/model/Scenario.h"
#include "hostkit/TimeFormat.h"
#include "simulator/report/Plural.h"

namespace korvanesim {

namespace {

const std::size_t NAMES_SHOWN = 5;

std::string counts(const std::map<std::string, unsigned long long>& byId) {
    unsigned long long total = 0;
    std::string detail;
    for (const auto& entry : byId) {
        total += entry.second;
        detail += (detail.empty() ? " (" : ", ") + entry.first + " " + std::to_string(entry.second);
    }
    return std::to_string(total) + (detail.empty() ? "" : detail + ")");
}

} // namespace

std::string formatSummary(const SummaryFacts& f) {
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.3f", f.report.wallSeconds);
    const std::string cycles = plural(static_cast<std::size_t>(f.report.cycles), "cycle", "cycles");
    std::string out = f.scenario.cyclesFollowClock
                          ? "korvane-sim: ran " + cycles + " at the recording's clock (the last at " +
                                korvanekit::formatSeconds(std::max(0LL, f.report.lastCycleMs)) +
                                " s of virtual time) in " + wall + " s\n"
                          : "korvane-sim: ran " + cycles + " of " + korvanekit::formatSeconds(f.scenario.periodMs) +
                                " s (" + korvanekit::formatSeconds(f.report.cycles * f.scenario.periodMs) +
                                " s of virtual time) in " + wall + " s\n";
    out += "  library:       " + f.library.path + " (" + f.config.logic.header.typeName + " " +
           f.library.version + ", zobase " + f.library.zobaseVersion + ")\n";
    // A fleet of instances gets a count, not a line of every name.
    const auto& instances = f.config.logic.instances;
    std::string names;
    for (std::size_t i = 0; i < instances.size() && i < NAMES_SHOWN; ++i) {
        names += (names.empty() ? "" : ", ") + instances[i].name;
    }
    if (instances.size() > NAMES_SHOWN) {
        names += " and " + std::to_string(instances.size() - NAMES_SHOWN) + " more";
    }
    out += "  configuration: " + f.config.fileName + " (" +
           plural(f.report.instances, "instance", "instances") + (names.empty() ? "" : ": " + names) + ")\n";
    out += "  scenario:      " + f.scenario.fileName + " (" +
           plural(f.scenario.events.size(), "event", "events") + ")\n";
    out += "  alerts:        " + plural(f.report.alertHandles, "handle", "handles") + ", " +
           counts(f.report.alertsScheduled) + " scheduled, " + counts(f.report.alertsCancelled) +
           " cancelled\n";
    out += "  log lines:     " + std::to_string(f.report.logLineCount) + "\n";
    for (const std::string& line : f.report.firstLogLines) {
        out += "    " + line + "\n";
    }
    if (f.report.logLineCount > f.report.firstLogLines.size()) {
        out += "    ... and " + std::to_string(f.report.logLineCount - f.report.firstLogLines.size()) +
               " more\n";
    }
    std::string columns = plural(f.scenario.record.size(), "variable", "variables");
    if (f.outputs.everyMs > 0) {
        columns += ", a row per " + korvanekit::formatSeconds(f.outputs.everyMs) + " s";
    }
    if (f.traceToStdout) {
        out += "  trace:         standard output (" + columns + ")\n";
    } else if (f.outputs.csv) {
        out += "  trace:         " + *f.outputs.csv + " (" + columns + ")\n";
    }
    if (f.outputs.plot) {
        out += "  plot:          " + *f.outputs.plot + "\n";
    }
    return out;
}

} // namespace korvanesim
