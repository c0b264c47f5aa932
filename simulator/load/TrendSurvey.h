#ifndef KORVANE_SIM_LOAD_TREND_SURVEY_H
#define KORVANE_SIM_LOAD_TREND_SURVEY_H

#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/utility/string_view.hpp>

#include "simulator/load/TrendReader.h"

namespace korvanesim {

// Texts met, each with its count, in the order met; past the first few
// kinds a text is only counted (false), so memory stays flat.
using TextsMet = std::vector<std::pair<std::string, long long>>;
bool countText(TextsMet& met, boost::string_view text);

// One series of a recording: a wide file's column, or a long file's point.
struct TrendSeriesSurvey {
    std::string name;
    long long numbers = 0;
    long long texts = 0;
    long long empty = 0; // wide: cells without a value
    std::string lowest; // the smallest and largest number, as written
    std::string highest;
    bool timed = false; // it has a number or a text; then its first and last row's times
    long long firstMs = 0;
    long long lastMs = 0;
    // Each text met, with its count; the kinds beyond the first few are only counted.
    TextsMet textsMet;
    long long otherTexts = 0;
};

// What a trend file holds, read as the replay reads it (the same reader, its
// header, times and order) but with every column or point taken.
struct TrendSurvey {
    TrendDialect dialect; // as read: a sep= line's delimiter in force
    bool wide = true;
    std::string header;
    TrendLineCounts counts; // the header's line, the rows, the lines passed over
    long long rows = 0; // read whole; counts.rows also counts one refused
    bool clock = false; // a clock_s column times the rows
    boost::optional<TrendTime> origin; // the instant that is 0 s
    long long originEpochMs = -1; // the same on the wall clock, when the times tell it
    bool timed = false; // a row was read; then the first and last row's times
    long long firstMs = 0;
    long long lastMs = 0;
    std::vector<TrendSeriesSurvey> series;
    long long otherSeries = 0; // long files: points beyond the ones described
    // The refusal that ended the reading, file:line:column and why; empty
    // when the file was read to its end.
    std::string problem;
};

// The instant that is 0 s on the wall clock, in ms since 1970: a timestamp's,
// or a count of ms, us or ns (epoch exports); -1 for seconds from a file's own 0.
long long trendEpochMs(const boost::optional<TrendTime>& origin, const TrendDialect& dialect);

// Reads the whole file as columns lay it out; a refusal ends the reading and
// becomes the survey's problem, with what was read before it.
TrendSurvey surveyTrend(const std::string& path, const TrendColumns& columns, const boost::optional<TrendTime>& start);

// The form a file is in, found by trying the known exports and the canonical
// form with each delimiter and time unit on its first rows. how says which
// was taken ("the preset \"grafana\"", "the canonical wide form"). When none
// reads the rows, the nearest (its header found) is given with its problem.
struct TrendDetection {
    TrendColumns columns;
    std::string how;
    std::string problem;
};
TrendDetection detectTrendColumns(const std::string& path);

} // namespace korvanesim

#endif
