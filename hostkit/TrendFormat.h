#ifndef KORVANE_KIT_TREND_FORMAT_H
#define KORVANE_KIT_TREND_FORMAT_H

#include <string>
#include <vector>

namespace korvanekit {

// The columns a live host's record starts with: each row's wall-clock time
// and its monotonic clock reading, which a replay follows cycle by cycle.
constexpr const char* TREND_TIME_COLUMN = "time";
constexpr const char* TREND_CLOCK_COLUMN = "clock_s";

// A CSV cell as the trend reader takes it back: as written, or in double
// quotes (a quote doubled) when it holds a comma, a quote or a line end.
std::string csvCell(const std::string& text);

// "time,clock_s" and the given columns, each a cell, without the line end.
std::string recordHeader(const std::vector<std::string>& columns);

} // namespace korvanekit

#endif
