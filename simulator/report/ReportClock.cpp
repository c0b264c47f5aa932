/*
 * Turns times of a run, in milliseconds from its start, into tick positions and text for a time
 * axis. With a wall clock origin, times are shifted by it and written as UTC dates; without one
 * they stay run times. ticks picks the step, and tickLabel takes that same step to choose how much
 * of the time to write.
 */
#include "simulator/report/ReportClock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "hostkit/TimeFormat.h"

namespace korvanesim {

namespace {

std::string utc(long long epochMs, const char* format) {
    std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm parts;
    ::gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

const long long DAY_MS = 24LL * 3600 * 1000;

} // namespace

std::string ReportClock::label(long long ms, long long spanMs) const {
    if (wall()) {
        return utc(originEpochMs + ms, spanMs > 2 * DAY_MS ? "%m-%d %H:%M" : "%H:%M:%S");
    }
    return spanMs <= 20LL * 60 * 1000 ? korvanekit::formatSeconds(ms) + " s" : korvanekit::formatClock(ms);
}

std::string ReportClock::full(long long ms) const {
    const std::string seconds = korvanekit::formatSeconds(ms) + " s";
    return wall() ? utc(originEpochMs + ms, "%Y-%m-%d %H:%M:%S UTC") + " (" + seconds + ")" : seconds;
}

std::vector<long long> ReportClock::ticks(long long fromMs, long long toMs, int wanted, long long& stepMs) const {
    static const long long STEPS_S[] = {1,    2,    5,     10,    15,    30,    60,     120,    300,   600,
                                        900,  1800, 3600,  7200,  10800, 21600, 43200,  86400,  172800,
                                        604800};
    const long long span = std::max(1LL, toMs - fromMs);
    // Past the table, whole weeks.
    const long long week = 604800LL * 1000;
    // Whole weeks, rounded up: 100 days with 10 wanted is 10 days a step, which becomes two weeks.
    // It stands only if no step of the table fits.
    stepMs = std::max(1LL, (span / std::max(1, wanted) + week - 1) / week) * week;
    for (long long step : STEPS_S) {
        // The steps ascend, so the first fit is the finest: an hour with 10 wanted passes over 300
        // s (12 steps) and takes 600 s (6).
        if (span / (step * 1000) <= wanted) {
            stepMs = step * 1000;
            break;
        }
    }
    // Whole steps of UTC: the epoch starts a day, and a week's tick falls on its Thursday.
    std::vector<long long> ticks;
    const long long origin = wall() ? originEpochMs : 0;
    const long long first = origin + fromMs;
    // Rounds up to a whole step: 65000 with a step of 60000 gives 120000. A negative quotient is
    // already rounded up by the division, so only a positive remainder adds one.
    long long tick = (first / stepMs + (first % stepMs > 0 ? 1 : 0)) * stepMs;
    for (; tick <= origin + toMs; tick += stepMs) {
        ticks.push_back(tick - origin);
    }
    return ticks;
}

std::string ReportClock::tickLabel(long long ms, long long stepMs, long long spanMs) const {
    if (!wall()) {
        return label(ms, spanMs);
    }
    const char* format = stepMs < 60000 ? "%H:%M:%S" : spanMs > 2 * DAY_MS ? "%m-%d %H:%M" : "%H:%M";
    // From a day upwards ticks fall on midnight UTC, so the time of day would say nothing.
    if (stepMs >= DAY_MS) {
        format = "%m-%d";
    }
    return utc(originEpochMs + ms, format);
}

std::string ReportClock::wallAxisTitle(long long fromMs) const {
    return "time (UTC, from " + utc(originEpochMs + fromMs, "%Y-%m-%d %H:%M:%S") + ")";
}

} // namespace korvanesim
