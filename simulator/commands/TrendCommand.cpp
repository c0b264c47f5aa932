/*
 * Describes a recorded trend file as text: how it is read, its dialect, times, layout and order,
 * its rows and span, and what each series holds. describeTrend() takes the columns from a
 * scenario's trend when one is given and otherwise guesses them from the file. surveyTrend() then
 * gathers the figures, and with a scenario replayRefusals() also reads the file as the replay
 * would. Refusals end the report and set the flag that runTrend() turns into the exit status.
 */
#include "simulator/commands/TrendCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/Quoted.h"
#include "hostkit/TimeFormat.h"
#include "simulator/commands/CommandLine.h"
#include "simulator/load/ConfigFile.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/load/TrendInput.h"
#include "simulator/load/TrendSurvey.h"
#include "simulator/report/OutputStream.h"
#include "simulator/report/Plural.h"
#include "simulator/report/ReportClock.h"
#include "simulator/report/Summary.h"
#include "simulator/report/TerminalText.h"

namespace korvanesim {

namespace {

using korvanekit::inQuotes;

// The replay stops at its first refusal; the check goes on for a few more.
const std::size_t REFUSALS_SHOWN = 10;

// A tab is named because it would not show between quotes.
std::string delimiterText(char c) { return c == '\t' ? std::string("tab") : inQuotes(std::string(1, c)); }

// The cases go by precedence: a clock column, then an explicit pattern, then timestamps as found
// in the file, and last plain numbers in the dialect's unit. The zone text is built before the
// last three but used only with patterns and timestamps, as plain numbers have no zone.
std::string timesText(const TrendSurvey& survey) {
    const TrendDialect& d = survey.dialect;
    if (survey.clock) {
        return std::string("the ") + TrendReader::CLOCK_COLUMN + " column's readings, a cycle a row";
    }
    std::string zone;
    if (d.zone.known()) {
        zone = ", local in " + d.zone.name();
    }
    if (!d.zones.empty()) {
        std::string names;
        for (const auto& abbreviation : d.zones) {
            names += (names.empty() ? "" : ", ") + abbreviation.first;
        }
        zone += ", zone abbreviations " + names;
    }
    if (!d.timePattern.empty()) {
        return "as the pattern " + inQuotes(d.timePattern) + zone;
    }
    if (survey.origin && survey.origin->form == TrendTimeForm::TIMESTAMP) {
        return "ISO 8601 timestamps with their offset" + zone;
    }
    switch (d.unit) {
    case TrendTimeUnit::MILLISECONDS:
        return "numbers of milliseconds (unit ms)";
    case TrendTimeUnit::MICROSECONDS:
        return "numbers of microseconds (unit us)";
    case TrendTimeUnit::NANOSECONDS:
        return "numbers of nanoseconds (unit ns)";
    case TrendTimeUnit::SECONDS:
        break;
    }
    return "numbers of seconds (unit s)";
}

// Three numbers between 1 and 5 and two empty cells, for a series T1 mapped to temp, give "  T1 ->
// temp: 3 numbers from 1 to 5, 2 empty", followed by the first and last time if the series is
// timed. Without a variable the arrow is left out.
std::string seriesLine(const TrendSeriesSurvey& s, const ReportClock& clock, const std::string& variable) {
    std::string out = "  " + (s.name.empty() ? std::string("(unnamed)") : s.name);
    if (!variable.empty()) {
        out += " -> " + variable;
    }
    out += ": ";
    std::string parts;
    if (s.numbers > 0) {
        parts = plural(static_cast<std::size_t>(s.numbers), "number", "numbers") +
                (s.lowest == s.highest ? " all " + s.lowest : " from " + s.lowest + " to " + s.highest);
    }
    if (s.texts > 0) {
        parts += (parts.empty() ? "" : ", ") + plural(static_cast<std::size_t>(s.texts), "text", "texts") + " (" +
                 formatTextsMet(s.textsMet, s.otherTexts) + ")";
    }
    if (s.empty > 0) {
        parts += (parts.empty() ? "" : ", ") + std::to_string(s.empty) + " empty";
    }
    // A series with no numbers, texts or empty cells still gets a word after its colon.
    out += parts.empty() ? "nothing" : parts;
    if (s.timed) {
        out += "; " + clock.full(s.firstMs) + " to " + clock.full(s.lastMs);
    }
    return out + "\n";
}

// Each refusal the replay would give: the pre-scan's, else every cell's.
std::vector<std::string> replayRefusals(const TrendInput& input) {
    std::vector<std::string> refusals;
    // The pre-scan comes first, and its refusal is returned alone: the cells are not read after
    // it.
    try {
        input.open().extent();
    } catch (const korvanekit::InputError& refused) {
        return {refused.what()};
    }
    try {
        // A second, fresh reader goes through the rows from their start.
        TrendReader reader = input.open();
        TrendRow row;
        CellReading reading;
        std::string why;
        // The limit is tested between rows, so the refusals of a row already begun are all listed
        // and the total can pass the limit.
        while (reader.next(row) && refusals.size() < REFUSALS_SHOWN) {
            for (const TrendCell& cell : row.cells) {
                // A cell with its status set is passed over unread. For the others read() tells
                // whether the point accepts the text, and why holds the reason if it does not.
                if (cell.status || input.points[cell.point].read(cell.text, reading, why)) {
                    continue;
                }
                // In the replay's own words, which fail() gives.
                try {
                    // The throw is caught right here, so the loop carries on with the next cell; a
                    // refusal thrown by next() lands in the outer catch and ends the reading.
                    reader.fail(row.line, cell.column, why);
                } catch (const korvanekit::InputError& refused) {
                    refusals.push_back(refused.what());
                }
            }
        }
    } catch (const korvanekit::InputError& refused) {
        refusals.push_back(refused.what());
    }
    return refusals;
}

} // namespace

// Returns the whole report and sets refused when the file would not be read to its end or the
// replay would refuse it. Input that cannot be described at all, such as a file that does not open
// or a scenario without a trend, throws InputError instead.
std::string describeTrend(const std::string& file, const boost::optional<std::string>& scenario, bool& refused) {
    // A file that cannot be opened is bad input, not a file to describe.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> probe(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!probe) {
        throw korvanekit::InputError(file + ": cannot open the file: " + std::strerror(errno));
    }
    // The handle only tested that the file opens; the readers below open it for themselves.
    probe.reset();
    TrendColumns columns;
    std::string how;
    std::string guessProblem;
    boost::optional<TrendTime> start;
    // Stays null without a scenario, and from here on that tells the two modes apart.
    std::unique_ptr<TrendInput> input;
    if (scenario) {
        korvanekit::JsonDocument document = korvanekit::JsonDocument::fromFile(*scenario);
        korvanekit::JsonNode root = document.root();
        root.expectObject();
        if (!root.has("trend")) {
            throw korvanekit::InputError(*scenario + ": the scenario has no \"trend\" to read the file with");
        }
        // The configuration is loaded first because loadTrendInput() resolves the trend against
        // it.
        korvanekit::LoadedConfig config = loadConfigFrom(namedConfig(document));
        input.reset(new TrendInput(loadTrendInput(root.child("trend"), config, *scenario)));
        input->path = file; // the file asked about, read as the scenario's recording
        columns = input->columns;
        start = input->start;
        how = "the trend of " + *scenario;
    } else {
        TrendDetection detection = detectTrendColumns(file);
        columns = detection.columns;
        how = detection.how + (detection.problem.empty() ? " (guessed from its first rows)"
                                                         : " (the nearest guess: its header, not its rows)");
        // Kept rather than thrown, so that the survey can still describe what the nearest guess
        // finds.
        guessProblem = detection.problem;
    }
    const TrendSurvey survey = surveyTrend(file, columns, start);
    // With a scenario the replay's own refusals count and survey.problem is not consulted. Without
    // one, the survey's problem goes before the guess's, and at most one is listed.
    std::vector<std::string> refusals;
    if (input) {
        refusals = replayRefusals(*input);
    } else if (!survey.problem.empty()) {
        refusals.push_back(survey.problem);
    } else if (!guessProblem.empty()) {
        refusals.push_back(guessProblem);
    }
    refused = !refusals.empty();

    // The labels are padded to eleven characters so that the values line up.
    std::string out = "file:      " + file + "\n";
    out += "read as:   " + how + "\n";
    if (survey.counts.headerLine > 0) {
        out += "header:    line " + std::to_string(survey.counts.headerLine) + ": " + survey.header + "\n";
    }
    const TrendDialect& d = survey.dialect;
    out += "dialect:   delimiter " + delimiterText(d.delimiter) + ", decimal " + inQuotes(std::string(1, d.decimal));
    if (d.annotation != '\0') {
        out += ", annotation lines begin " + inQuotes(std::string(1, d.annotation));
    }
    if (d.skipLines > 0) {
        out += ", " + plural(static_cast<std::size_t>(d.skipLines), "line", "lines") + " skipped";
    }
    if (d.findHeader) {
        out += ", the header is the first line that names the time column";
    }
    for (const std::string& suffix : d.valueSuffixes) {
        out += ", values may end in " + inQuotes(suffix);
    }
    out += "\n";
    out += "times:     " + timesText(survey) + "\n";
    // With no time column named, a wide file takes its first column and a long one the column
    // "time".
    const std::string timeName = columns.time.empty() ? (columns.wide ? "the first column" : "\"time\"") : inQuotes(columns.time);
    out += "layout:    " + (columns.wide ? "wide, time " + timeName
                                         : "long, time " + timeName + ", point " + inQuotes(columns.point) +
                                               ", value " + inQuotes(columns.value));
    if (!columns.date.empty()) {
        out += ", date " + inQuotes(columns.date);
    }
    out += "\n";
    // Taken from the columns asked for or guessed, whereas the dialect printed above is the
    // survey's.
    const TrendOrder order = columns.dialect.order;
    out += "order:     " + std::string(order == TrendOrder::GROUPED        ? "grouped per point, merged by time"
                                       : order == TrendOrder::NEWEST_FIRST ? "newest first, read from the end"
                                                                           : "in time order") +
           " (\"order\": \"" + orderName(order) + "\")\n";
    const TrendLineCounts& c = survey.counts;
    out += "rows:      " + std::to_string(survey.rows);
    const std::string passed =
        formatPassedOver(c.headerLine > 0 ? c.headerLine - 1 : 0, c.annotations, c.repeatedHeaders, c.empty);
    if (!passed.empty()) {
        out += " (lines passed over: " + passed + ")";
    }
    out += "\n";
    // The origin must be set before the clock formats the span and the series' times.
    ReportClock clock;
    clock.originEpochMs = survey.originEpochMs;
    if (survey.timed) {
        out += "span:      " + korvanekit::formatSeconds(survey.lastMs - survey.firstMs) + " s, from " +
               clock.full(survey.firstMs) + " to " + clock.full(survey.lastMs) + "\n";
    }
    if (!survey.series.empty()) {
        out += std::string(survey.wide ? "columns" : "points") + " (" + std::to_string(survey.series.size()) + "):\n";
        for (const TrendSeriesSurvey& s : survey.series) {
            // Stays empty without a scenario or when no point has this name, and seriesLine() then
            // shows no mapping.
            std::string variable;
            if (input) {
                for (const TrendPoint& point : input->points) {
                    if (point.name() == s.name) {
                        variable = point.variable();
                    }
                }
            }
            out += seriesLine(s, clock, variable);
        }
        // This figure counts rows, not points, as its wording says.
        if (survey.otherSeries > 0) {
            out += "  ... and " + std::to_string(survey.otherSeries) + " rows of further points\n";
        }
    }
    // Just a scenario gives a replay to speak of, so a bare file is said not to be read to its
    // end.
    if (refused) {
        out += input ? "the replay refuses it:\n" : "not read to its end:\n";
        for (const std::string& refusal : refusals) {
            out += "  " + terminalText(refusal) + "\n";
        }
        // The list may go past the first refusal, but a real replay would not, so the reader is
        // told.
        if (input && refusals.size() > 1) {
            out += "  (the replay stops at the first)\n";
        }
    } else if (input) {
        // Printed for a scenario alone: without one no cell was checked against a mapping.
        out += "the replay takes it: every mapped cell reads\n";
    }
    return out;
}

// The report is complete before any of it is written, so an exception from describeTrend() leaves
// no partial output. A refused file still gets its report, with status 2 in place of 0.
int runTrend(const Options& options) {
    bool refused = false;
    const std::string report = describeTrend(options.trendFile, options.scenario, refused);
    OutputStream out(1, "standard output");
    out.write(report);
    out.flush();
    return refused ? 2 : 0;
}

} // namespace korvanesim
