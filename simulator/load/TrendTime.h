#ifndef KORVANE_SIM_LOAD_TREND_TIME_H
#define KORVANE_SIM_LOAD_TREND_TIME_H

#include <map>
#include <string>

#include <boost/utility/string_view.hpp>

namespace korvanesim {

// The two forms a recording's times come in. One file uses one of them.
enum class TrendTimeForm { SECONDS, TIMESTAMP };

// What a number in a time column counts. Seconds may carry a fraction; the
// finer units are whole numbers (epoch exports), read without a fraction.
enum class TrendTimeUnit { SECONDS, MILLISECONDS, MICROSECONDS, NANOSECONDS };

// "s", "ms", "us", "ns": the unit as a scenario names it.
const char* unitName(TrendTimeUnit unit);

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
// The same with numbers counted in unit: "1798675200123" in milliseconds.
bool parseTrendTime(boost::string_view text, TrendTimeUnit unit, TrendTime& time, std::string& why);

// Reads a time written as pattern says, strftime's way: %Y (four digits), %y
// (two: 2000-2099), %m, %d, %b (a month's English name or its first three
// letters, in any case), %H, %I with %p (AM/PM), %M, %S, %f (fraction
// digits), %z (+hh:mm, +hhmm, Z), %Z (an abbreviation, looked up in zones as
// minutes east of UTC), %% ; a space matches one or more. Without %z or %Z
// the time has no offset: refused, unless local is given, where it is then
// set and time.ms is the local time read as if it were UTC.
bool parsePatternTime(boost::string_view text, const std::string& pattern, const std::map<std::string, int>& zones,
                      TrendTime& time, std::string& why, bool* local = nullptr);

// Seconds with up to nine decimals as whole nanoseconds: a clock reading.
bool parseClockSeconds(boost::string_view text, long long& ns, std::string& why);

} // namespace korvanesim

#endif
