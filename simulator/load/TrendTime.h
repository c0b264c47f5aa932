#ifndef KORVANE_SIM_LOAD_TREND_TIME_H
#define KORVANE_SIM_LOAD_TREND_TIME_H

#include <string>

#include <boost/utility/string_view.hpp>

namespace korvanesim {

// The two forms a recording's times come in. One file uses one of them.
enum class TrendTimeForm { SECONDS, TIMESTAMP };

struct TrendTime {
    TrendTimeForm form;
    // Seconds: milliseconds from the recording's 0. Timestamp: milliseconds
    // since 1970-01-01T00:00:00Z. Finer digits are dropped, not rounded.
    long long ms;
};

// Reads "12.5" (digits, an optional fraction; no sign, no exponent) or an ISO
// 8601 timestamp with its offset ("2026-03-29T02:30:00.25+02:00", "...Z",
// "...+0200", a space for the T). Returns false with why when it is neither.
bool parseTrendTime(boost::string_view text, TrendTime& time, std::string& why);

// Seconds with up to nine decimals as whole nanoseconds: a clock reading.
bool parseClockSeconds(boost::string_view text, long long& ns, std::string& why);

} // namespace korvanesim

#endif
