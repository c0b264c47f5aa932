#ifndef KORVANE_SIM_REPORT_REPORT_CLOCK_H
#define KORVANE_SIM_REPORT_REPORT_CLOCK_H

#include <string>

namespace korvanesim {

// How the report's time axes name a time of the run: the recording's wall
// clock (UTC) when the run replays a recording with a known start, else the
// run's own time as the terminal says it (seconds, or h:mm:ss when long).
struct ReportClock {
    long long originEpochMs = -1; // the run's 0 on the wall clock; -1: none

    bool wall() const { return originEpochMs >= 0; }
    // spanMs: the axis' length, which decides the precision.
    std::string label(long long ms, long long spanMs) const;
    // In full: "3144 s" or "2026-03-02 05:52:24 UTC (3144 s)".
    std::string full(long long ms) const;
};

} // namespace korvanesim

#endif
