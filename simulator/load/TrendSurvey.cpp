/*
 * Surveys a trend recording and guesses the layout of an unknown one. surveyTrend opens the file
 * through TrendReader with no point mapped, so each row arrives with its cells, and feeds them to
 * count, which gathers numbers, texts, empties and extremes per series. detectTrendColumns opens
 * the same file under one candidate layout after another, probes the first rows and returns the
 * first layout that reads without a refusal. A reader's InputError ends up as text in the result's
 * problem, so callers look there instead of catching it.
 */
#include "simulator/load/TrendSurvey.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "hostkit/InputError.h"
#include "simulator/load/TrendPoint.h"
#include "simulator/load/TrendPreset.h"

namespace korvanesim {

namespace {

// Distinct texts named per series, and long files' points described; more are only counted.
const std::size_t KINDS_KEPT = 20;
const std::size_t POINTS_KEPT = 1000;
// Rows a guess must read before it is taken.
const int PROBE_ROWS = 50;
// 10^11 ms is 1973: a finer unit than seconds is guessed only for times since 1970.
const long long EPOCH_FLOOR_MS = 100000000000LL;

// The time column's name as the reader takes it for a layout.
std::string timeColumnOf(const TrendColumns& columns) {
    // The long layout's default name has to be spelled out because everyColumn turns the layout to
    // wide, where an empty name would mean the first column.
    return columns.time.empty() && !columns.wide ? std::string("time") : columns.time;
}

// The same file read as wide with no point mapped, so that every row comes
// back with all of its cells; the reader still checks header, times and order.
TrendColumns everyColumn(const TrendColumns& columns) {
    // The point and value column names are not carried over, so the reader does not look for them;
    // callers with a long layout check for those columns themselves.
    TrendColumns all;
    all.wide = true;
    all.time = timeColumnOf(columns);
    all.date = columns.date;
    all.keepEmptyRows = true;
    all.dialect = columns.dialect;
    // Groups are merged only for mapped points of a long file: the survey reads a
    // grouped file as written, each point's rows in its group.
    if (all.dialect.order == TrendOrder::GROUPED) {
        all.dialect.order = TrendOrder::TIME;
        // With the order left unchecked by the reader, surveyTrend compares times within each
        // group itself.
        all.asWritten = true;
    }
    return all;
}

// Takes the cell twice: text as written, for the kinds of text met, and value as a number reads it
// (unit suffix cut, decimal comma made a point). An empty cell leaves the series' times alone, so
// they span its filled cells.
void count(TrendSeriesSurvey& series, boost::string_view text, boost::string_view value, long long timeMs) {
    if (text.empty()) {
        ++series.empty;
        return;
    }
    if (!series.timed) {
        series.timed = true;
        series.firstMs = timeMs;
    }
    series.lastMs = timeMs;
    if (isTrendNumber(value)) {
        // A string_view need not end in a null character, which strtod requires, hence the copy.
        const std::string number(value.data(), value.size());
        const double x = std::strtod(number.c_str(), nullptr);
        // The first number sets both bounds without parsing the still unset ones: the increment
        // here makes numbers 1, which the test for the highest then looks for. The bounds stay as
        // text, so they are shown as the file writes them. For 3, 7, 5 the lowest stays 3 and the
        // highest goes from 3 to 7; of equal values the first one's text is kept.
        if (series.numbers++ == 0 || x < std::strtod(series.lowest.c_str(), nullptr)) {
            series.lowest = number;
        }
        if (series.numbers == 1 || x > std::strtod(series.highest.c_str(), nullptr)) {
            series.highest = number;
        }
        return;
    }
    ++series.texts;
    if (!countText(series.textsMet, text)) {
        ++series.otherTexts;
    }
}

// An exact match, the first one if a name repeats, or -1 when there is none.
long long indexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<long long>(i);
        }
    }
    return -1;
}

} // namespace

// Returns false when the text is new and the list is full, leaving the caller to count it. A text
// already listed goes on being counted: with 20 kinds kept, a 21st gives false while the first 20
// still add up.
bool countText(TextsMet& met, boost::string_view text) {
    for (auto& kind : met) {
        if (boost::string_view(kind.first) == text) {
            ++kind.second;
            return true;
        }
    }
    if (met.size() >= KINDS_KEPT) {
        return false;
    }
    met.emplace_back(std::string(text.data(), text.size()), 1);
    return true;
}

// Gives -1 when the times have no calendar instant: no origin is known, or the file counts plain
// seconds from a zero of its own. Plain numbers in a finer unit are taken as time since 1970, so
// their origin does count.
long long trendEpochMs(const boost::optional<TrendTime>& origin, const TrendDialect& dialect) {
    if (!origin || (origin->form == TrendTimeForm::SECONDS && dialect.unit == TrendTimeUnit::SECONDS)) {
        return -1;
    }
    return origin->ms;
}

TrendSurvey surveyTrend(const std::string& path, const TrendColumns& columns, const boost::optional<TrendTime>& start) {
    TrendSurvey survey;
    survey.wide = columns.wide;
    survey.dialect = columns.dialect;
    std::unique_ptr<TrendReader> reader;
    try {
        reader.reset(new TrendReader(path, path, everyColumn(columns), {}, start));
    } catch (const korvanekit::InputError& refused) {
        survey.problem = refused.what();
        return survey;
    }
    // Replaces the caller's dialect, since a sep= line in the file may have set another delimiter.
    survey.dialect = reader->readDialect();
    survey.header = reader->header();
    survey.clock = reader->hasClock();
    const std::vector<std::string>& names = reader->headerCells();
    const long long timeColumn = columns.time.empty() && columns.wide ? 0 : indexOf(names, timeColumnOf(columns));
    const long long dateColumn = columns.date.empty() ? -1 : indexOf(names, columns.date);
    const long long clockColumn = survey.clock ? indexOf(names, TrendReader::CLOCK_COLUMN) : -1;
    long long pointColumn = -1;
    long long valueColumn = -1;
    // Maps a column to its index in survey.series, -1 for the time, date and clock columns. A
    // header of time, A, B gives -1, 0, 1.
    std::vector<long long> seriesOf(names.size(), -1); // wide: per column
    if (columns.wide) {
        for (std::size_t c = 0; c < names.size(); ++c) {
            const long long column = static_cast<long long>(c);
            if (column != timeColumn && column != dateColumn && column != clockColumn) {
                seriesOf[c] = static_cast<long long>(survey.series.size());
                survey.series.emplace_back();
                survey.series.back().name = names[c];
            }
        }
    } else {
        pointColumn = indexOf(names, columns.point);
        valueColumn = indexOf(names, columns.value);
        // The reader was opened as for a wide file and has not asked for these two columns, and
        // the row loop indexes cells with them unchecked.
        if (pointColumn < 0 || valueColumn < 0) {
            survey.problem = path + ":" + std::to_string(reader->counts().headerLine) +
                             ":1: the header has no column \"" + (pointColumn < 0 ? columns.point : columns.value) +
                             "\" (" + (pointColumn < 0 ? "the point names" : "the values") + ")";
            survey.counts = reader->counts();
            return survey;
        }
    }
    std::unordered_map<std::string, std::size_t> pointSeries;
    std::string pointName;
    // Read as written, a grouped file's order is each group's own, as the replay's pre-scan judges it.
    const bool grouped = columns.dialect.order == TrendOrder::GROUPED;
    std::string groupPoint;
    std::string groupLastTime;
    long long groupLastMs = 0;
    TrendRow row;
    try {
        while (reader->next(row)) {
            const std::vector<boost::string_view>& cells = reader->rowCells();
            if (!columns.wide) {
                pointName.assign(cells[static_cast<std::size_t>(pointColumn)].data(),
                                 cells[static_cast<std::size_t>(pointColumn)].size());
            }
            if (!columns.wide && grouped && timeColumn >= 0) {
                const std::size_t t = static_cast<std::size_t>(timeColumn);
                // A change of name starts a new group, whose first row may go back in time: A at 0
                // and 2000 ms, then B at 0, passes. B at 500 straight after B at 1000 is refused;
                // equal times are let through here.
                if (pointName != groupPoint) {
                    groupPoint = pointName;
                } else if (row.timeMs < groupLastMs) {
                    // Throws the InputError caught below the loop, so the refusal becomes
                    // survey.problem and the rows counted so far are kept.
                    reader->fail(row.line, reader->rowColumns()[t],
                                 TrendReader::groupOrderProblem(cells[t], groupLastTime, pointName));
                }
                groupLastMs = row.timeMs;
                groupLastTime.assign(cells[t].data(), cells[t].size());
            }
            ++survey.rows;
            if (!survey.timed) {
                survey.timed = true;
                survey.firstMs = row.timeMs;
                survey.lastMs = row.timeMs;
            }
            // A grouped file's rows go back in time from one group to the next.
            survey.firstMs = std::min(survey.firstMs, row.timeMs);
            survey.lastMs = std::max(survey.lastMs, row.timeMs);
            if (columns.wide) {
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    if (seriesOf[c] >= 0) {
                        count(survey.series[static_cast<std::size_t>(seriesOf[c])], cells[c], reader->value(c),
                              row.timeMs);
                    }
                }
                continue;
            }
            auto it = pointSeries.find(pointName);
            if (it == pointSeries.end()) {
                // Past the limit, otherSeries counts rows, not distinct points. Such rows still
                // count in survey.rows and in the survey's time span, and points already described
                // go on being counted.
                if (pointSeries.size() >= POINTS_KEPT) {
                    ++survey.otherSeries;
                    continue;
                }
                // The series' size is taken before the new entry is added, so it is that entry's
                // index.
                it = pointSeries.emplace(pointName, survey.series.size()).first;
                survey.series.emplace_back();
                survey.series.back().name = pointName;
            }
            const std::size_t value = static_cast<std::size_t>(valueColumn);
            count(survey.series[it->second], cells[value], reader->value(value), row.timeMs);
        }
    } catch (const korvanekit::InputError& refused) {
        survey.problem = refused.what();
    }
    // Read after the loop because, without a given start, the origin is known once a row was read.
    survey.origin = reader->origin();
    // Read as written, a grouped file's 0 s is its first row; the replay's is
    // its earliest row, and the times shown are the replay's.
    if (!start && columns.dialect.order == TrendOrder::GROUPED && survey.timed && survey.origin &&
        survey.firstMs != 0) {
        // Example: group A runs from 10:00 to 11:00, then B from 09:00 to 10:00. A's first row was
        // 0 s, so firstMs is -3600000. The origin moves back an hour to 09:00, the survey then
        // spans 0 to 7200000, and A starts at 3600000. A given start fixes 0 s, so nothing moves
        // then.
        const long long shift = survey.firstMs;
        survey.origin->ms += shift;
        survey.firstMs -= shift;
        survey.lastMs -= shift;
        for (TrendSeriesSurvey& series : survey.series) {
            series.firstMs -= shift;
            series.lastMs -= shift;
        }
    }
    // Must follow the shift above, or it would give the instant of the first row written instead
    // of the earliest.
    survey.originEpochMs = trendEpochMs(survey.origin, survey.dialect);
    survey.counts = reader->counts();
    return survey;
}

TrendDetection detectTrendColumns(const std::string& path) {
    struct Candidate {
        TrendColumns columns;
        std::string how;
        bool headerNeeded; // its header names columns: found, it is a near match
    };
    // The order is the priority, as the first candidate that passes is taken. Within a delimiter,
    // layouts that name their columns come before the wide form, which asks for less.
    std::vector<Candidate> candidates;
    for (char delimiter : {',', ';', '\t', '|'}) {
        for (const std::string& preset : trendPresets()) {
            Candidate c{TrendColumns(), "the preset \"" + preset + "\"", true};
            applyTrendPreset(preset, c.columns);
            c.columns.dialect.delimiter = delimiter;
            candidates.push_back(c);
        }
        // Lines before a named time column, its times ISO 8601: a building-management export in other locales.
        Candidate found{TrendColumns(), "the building-management layout with ISO 8601 times", true};
        applyTrendPreset("building-management", found.columns);
        // Must come after the preset is applied, which would otherwise put its own time pattern
        // back.
        found.columns.dialect.timePattern.clear();
        found.columns.dialect.delimiter = delimiter;
        candidates.push_back(found);
        Candidate longForm{TrendColumns(), "the canonical long form", true};
        longForm.columns.wide = false;
        longForm.columns.dialect.delimiter = delimiter;
        candidates.push_back(longForm);
        // Seconds go first; a finer unit also has to pass the EPOCH_FLOOR_MS test after the probe.
        for (TrendTimeUnit unit : {TrendTimeUnit::SECONDS, TrendTimeUnit::MILLISECONDS, TrendTimeUnit::MICROSECONDS,
                                   TrendTimeUnit::NANOSECONDS}) {
            Candidate wide{TrendColumns(), "the canonical wide form", false};
            wide.columns.dialect.delimiter = delimiter;
            wide.columns.dialect.unit = unit;
            candidates.push_back(wide);
        }
    }
    TrendDetection nearest;
    bool haveNearest = false;
    for (const Candidate& candidate : candidates) {
        std::unique_ptr<TrendReader> reader;
        try {
            reader.reset(new TrendReader(path, path, everyColumn(candidate.columns), {}, boost::none));
        } catch (const korvanekit::InputError& refused) {
            // No layout helps a file that cannot be opened, so the search ends here. The test goes
            // by the refusal's wording: a change to that message must be made here too.
            if (!haveNearest && std::string(refused.what()).find("cannot open") != std::string::npos) {
                return TrendDetection{candidate.columns, candidate.how, refused.what()};
            }
            continue;
        }
        const std::vector<std::string>& names = reader->headerCells();
        if (!candidate.columns.wide &&
            (indexOf(names, candidate.columns.point) < 0 || indexOf(names, candidate.columns.value) < 0)) {
            continue;
        }
        // A copy of the candidate's own layout, not of everyColumn's, so a long form is returned
        // as long.
        TrendColumns columns = candidate.columns;
        TrendRow row;
        long long commaNumbers = 0;
        std::vector<std::string> suffixes;
        std::string problem;
        try {
            // A shorter file is judged by the rows it has.
            for (int i = 0; i < PROBE_ROWS && reader->next(row); ++i) {
                for (boost::string_view cell : reader->rowCells()) {
                    std::string text(cell.data(), cell.size());
                    // "19.2 °C": a number, a space and a unit without digits.
                    const std::size_t space = text.rfind(' ');
                    // In "19,2 °C" the last space is at 4 and no digit follows it, so the unit is
                    // "°C" and text becomes "19,2". "2024-01-01 10:00" has digits after its space
                    // and is left whole.
                    if (space != std::string::npos && space + 1 < text.size() && space <= 32 &&
                        text.find_first_of("0123456789", space) == std::string::npos) {
                        const std::string unit = text.substr(space + 1);
                        text.erase(space);
                        while (!text.empty() && text.back() == ' ') {
                            text.pop_back();
                        }
                        // The comma is replaced in a copy, because text must keep its own for the
                        // decimal test that follows.
                        std::string number = text;
                        std::replace(number.begin(), number.end(), ',', '.');
                        if (isTrendNumber(number) &&
                            std::find(suffixes.begin(), suffixes.end(), unit) == suffixes.end()) {
                            suffixes.push_back(unit);
                        }
                    }
                    // "19,2" is no number as it stands but is one as "19.2", so it speaks for a
                    // decimal comma. A text such as "off, manual" fails both ways and is not
                    // counted.
                    if (text.find(',') != std::string::npos && !isTrendNumber(text)) {
                        std::replace(text.begin(), text.end(), ',', '.');
                        commaNumbers += isTrendNumber(text) ? 1 : 0;
                    }
                }
            }
            // A first time of 1700000000 read as milliseconds is 1.7 * 10^9 ms, below the floor,
            // so the candidate is passed over; 1700000000000 is above it and stays.
            if (columns.dialect.unit != TrendTimeUnit::SECONDS && reader->origin() &&
                reader->origin()->ms < EPOCH_FLOOR_MS) {
                continue; // small numbers count seconds
            }
        } catch (const korvanekit::InputError& refused) {
            problem = refused.what();
        }
        if (problem.empty()) {
            // One such cell is enough to set the decimal comma for the whole file.
            if (commaNumbers > 0) {
                columns.dialect.decimal = ',';
            }
            columns.dialect.valueSuffixes = suffixes;
            return TrendDetection{columns, candidate.how, ""};
        }
        // Keeps the first layout whose header fitted but whose rows were refused, since its
        // problem points at the actual row. The wide form does not qualify: its header names no
        // columns, so opening says little about the fit.
        if (!haveNearest && candidate.headerNeeded) {
            nearest = TrendDetection{columns, candidate.how, problem};
            haveNearest = true;
        }
    }
    if (haveNearest) {
        return nearest;
    }
    // Nothing read: the canonical form's own refusal says why.
    TrendDetection canonical{TrendColumns(), "the canonical wide form", ""};
    canonical.problem = surveyTrend(path, canonical.columns, boost::none).problem;
    return canonical;
}

} // namespace korvanesim
