#ifndef KORVANE_SIM_LOAD_TREND_ZONE_H
#define KORVANE_SIM_LOAD_TREND_ZONE_H

#include <string>

namespace korvanesim {

// An IANA time zone from the system's tzdata, for recordings in local time.
// Lookups are read-only and safe from any thread; no process-wide TZ is set.
class TrendZone {
public:
    // False with why when the system's tzdata has no such zone.
    static bool find(const std::string& name, TrendZone& zone, std::string& why);

    enum class Local { UNIQUE, GAP, FOLD };
    // A local time (ms since 1970 as if it were UTC) as UTC: one instant, none
    // (skipped at the spring change), or two (repeated in the autumn; earlier first).
    Local toUtc(long long localMs, long long& earlier, long long& later) const;

    const std::string& name() const { return zoneName; }
    bool known() const { return zone != nullptr; }

private:
    const void* zone = nullptr; // a date::time_zone of the process-wide database
    std::string zoneName;
};

} // namespace korvanesim

#endif
