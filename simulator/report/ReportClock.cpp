#include "simulator/report/ReportClock.h"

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

} // namespace korvanesim
