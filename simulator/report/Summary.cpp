/*
 * Builds the text that tells, after a run, what ran and what came of it. formatSummary appends one
 * labelled section after another to a single string, taking its facts from the references in
 * SummaryFacts and calling recordingLines for each recording. The two public helpers phrase counts
 * for a recording and return plain fragments, leaving indentation and line ends to the caller.
 */
#include "simulator/report/Summary.h"

#include <algorithm>
#include <cstdio>

#include "hostkit/ConfigLoader.h"
#include "simulator/model/RunReport.h"
#include "simulator/model/Scenario.h"
#include "hostkit/TimeFormat.h"
#include "simulator/report/Plural.h"
#include "simulator/report/ReportClock.h"

namespace korvanesim {

namespace {

const std::size_t NAMES_SHOWN = 5;

// The total comes first and the parts in the map's key order: a with 2 and b with 3 give "5 (a 2,
// b 3)". An empty map gives just "0".
std::string counts(const std::map<std::string, unsigned long long>& byId) {
    unsigned long long total = 0;
    std::string detail;
    for (const auto& entry : byId) {
        total += entry.second;
        detail += (detail.empty() ? " (" : ", ") + entry.first + " " + std::to_string(entry.second);
    }
    return std::to_string(total) + (detail.empty() ? "" : detail + ")");
}

// The rows read and the lines passed over, then a line for each mapped point.
std::string recordingLines(const RecordingReport& r) {
    ReportClock clock;
    // With an origin below zero the clock has no wall time, and the points' times below come out
    // as seconds of the run.
    clock.originEpochMs = r.originEpochMs;
    std::string out = "  recording:     " + r.file + " (" + plural(static_cast<std::size_t>(r.rows), "row", "rows") +
                      " read";
    if (r.rowsUnmapped > 0) {
        out += ", " + std::to_string(r.rowsUnmapped) + " of them with nothing for a mapped point";
    }
    out += ")\n";
    const std::string skipped = formatPassedOver(r.linesBeforeHeader, r.annotations, r.repeatedHeaders, r.emptyLines);
    if (!skipped.empty()) {
        out += "    lines passed over: " + skipped + "\n";
    }
    // Zero means that no row was left unread.
    if (r.unreadFromLine > 0) {
        out += "    the run ended before the row on line " + std::to_string(r.unreadFromLine) +
               "; the rest was not read\n";
    }
    for (const RecordedPointReport& p : r.points) {
        out += "    " + p.name + ": ";
        // The times of the first and last value are printed only when the point had at least one
        // number or text.
        if (p.numbers + p.texts == 0) {
            out += "no values";
        } else {
            out += plural(static_cast<std::size_t>(p.numbers), "number", "numbers");
            if (p.texts > 0) {
                out += " and " + plural(static_cast<std::size_t>(p.texts), "text", "texts") + " (" +
                       formatTextsMet(p.textsMet, 0) + ")";
            }
            out += ", " + clock.full(p.firstMs) + " to " + clock.full(p.lastMs);
        }
        // Outside the branch above, so a point without values still shows the statuses that were
        // met, which may explain why.
        if (!p.statusesMet.empty()) {
            out += "; statuses " + formatTextsMet(p.statusesMet, p.otherStatuses);
        }
        out += "\n";
    }
    return out;
}

} // namespace

std::string formatTextsMet(const std::vector<std::pair<std::string, long long>>& met, long long others) {
    std::string out;
    for (const auto& kind : met) {
        out += (out.empty() ? "\"" : ", \"") + kind.first + "\" \u00d7" + std::to_string(kind.second);
    }
    if (others > 0) {
        out += ", " + std::to_string(others) + " more of other kinds";
    }
    return out;
}

std::string formatPassedOver(long long beforeHeader, long long annotations, long long repeatedHeaders, long long empty) {
    // The order here is the order in the text, and a count of zero drops out: one annotation and
    // two empty lines give "1 annotation, 2 empty". With nothing passed over the result is empty,
    // which recordingLines takes as a sign to leave out its line.
    const std::pair<long long, const char*> reasons[] = {
        {beforeHeader, "before the header"},
        {annotations, annotations == 1 ? "annotation" : "annotations"},
        {repeatedHeaders, repeatedHeaders == 1 ? "repeated header" : "repeated headers"},
        {empty, "empty"}};
    std::string out;
    for (const auto& reason : reasons) {
        if (reason.first > 0) {
            out += (out.empty() ? "" : ", ") + std::to_string(reason.first) + " " + reason.second;
        }
    }
    return out;
}

std::string formatSummary(const SummaryFacts& f) {
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.3f", f.report.wallSeconds);
    const std::string cycles = plural(static_cast<std::size_t>(f.report.cycles), "cycle", "cycles");
    // Cycles that follow the recording's clock have no fixed period to multiply by, so the time
    // reached is that of the last cycle, with a negative value shown as 0. Otherwise it is cycles
    // times period: 600 cycles of 100 ms make 60 s.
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
    // With seven instances the first five are named, followed by " and 2 more".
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
    for (const RecordingReport& recording : f.report.recordings) {
        out += recordingLines(recording);
    }
    out += "  alerts:        " + plural(f.report.alertHandles, "handle", "handles") + ", " +
           counts(f.report.alertsScheduled) + " scheduled, " + counts(f.report.alertsCancelled) +
           " cancelled\n";
    out += "  log lines:     " + std::to_string(f.report.logLineCount) + "\n";
    for (const std::string& line : f.report.firstLogLines) {
        out += "    " + line + "\n";
    }
    // logLineCount counts the lines that firstLogLines does not hold as well, so the difference is
    // what was left out: 25 counted and 20 held give 5 more.
    if (f.report.logLineCount > f.report.firstLogLines.size()) {
        out += "    ... and " + std::to_string(f.report.logLineCount - f.report.firstLogLines.size()) +
               " more\n";
    }
    std::string columns = plural(f.scenario.record.size(), "variable", "variables");
    if (f.outputs.everyMs > 0) {
        columns += ", a row per " + korvanekit::formatSeconds(f.outputs.everyMs) + " s";
    }
    // Tested before csv, which can hold "-" for standard output and would then be printed as if it
    // were a file's name.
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
