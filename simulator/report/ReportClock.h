#ifndef KORVANE_SIM_REPORT_REPORT_CLOCK_H
#define KORVANE_SIM_REPORT_REPORT_CLOCK_H

#include <string>
#include <vector>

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

    // Ticks (times of the run) at whole steps of a second to a week, on the
    // wall clock's UTC when there is one, at most `wanted` over [fromMs,
    // toMs]; stepMs gets the step.
    std::vector<long long> ticks(long long fromMs, long long toMs, int wanted, long long& stepMs) const;
    // A tick's label, as precise as its step: "05:52:24", "05:50", "03-02 06:00"
    // on the wall clock, else as label says it.
    std::string tickLabel(long long ms, long long stepMs, long long spanMs) const;
    // The axis' title: "time (UTC, from 2026-03-02 05:00:00)".
    std::string wallAxisTitle(long long fromMs) const;
};

} // namespace korvanesim

#endif
