#ifndef KORVANE_SIM_LOAD_TREND_DIALECT_H
#define KORVANE_SIM_LOAD_TREND_DIALECT_H

#include <map>
#include <string>
#include <vector>

#include "simulator/load/TrendTime.h"
#include "simulator/load/TrendZone.h"

namespace korvanesim {

// The order a tool writes its rows in: by time, oldest first; in groups, one a
// point (a long file), each group by time; or by time, newest first.
enum class TrendOrder { TIME, GROUPED, NEWEST_FIRST };

// How a tool writes its CSV, as far as the reader must know it. The default
// is the canonical form, which every other setting leaves unchanged.
struct TrendDialect {
    char delimiter = ',';
    bool delimiterGiven = false; // else a "sep=X" first line may set it
    char decimal = '.';
    // Physical lines before the header, blank ones included.
    long long skipLines = 0;
    // The header is the first line that names the time column (after skipLines).
    bool findHeader = false;
    // Lines that begin with it are annotations, no part of the table ('\0': none).
    char annotation = '\0';
    TrendTimeUnit unit = TrendTimeUnit::SECONDS;
    // Times written so (parsePatternTime), with the zone abbreviations' offsets
    // in minutes east of UTC; empty: seconds or ISO 8601.
    std::string timePattern;
    std::map<std::string, int> zones;
    // The IANA zone of a pattern's times that carry no offset (else refused).
    TrendZone zone;
    // Unit texts a value may end with ("°C"), cut off before the value is read.
    std::vector<std::string> valueSuffixes;
    TrendOrder order = TrendOrder::TIME;
    // A row with fewer cells than the header has the rest empty (else refused).
    bool padShortRows = false;
};

// "time", "grouped", "newest-first": the order as a scenario names it.
inline const char* orderName(TrendOrder order) {
    return order == TrendOrder::GROUPED ? "grouped" : order == TrendOrder::NEWEST_FIRST ? "newest-first" : "time";
}

} // namespace korvanesim

#endif
