/*
 * Redraws one status line on file descriptor 2 as a run goes on. The wall time given to start is
 * what update measures elapsed time and speed from, so both need readings of the same clock, with
 * start called first. Once update has drawn something it sets shown, and finish erases the line
 * only in that case, which lets the destructor call finish again without writing anything.
 */
#include "simulator/report/ProgressLine.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "hostkit/TimeFormat.h"

namespace korvanesim {

namespace {

const double FIRST_AFTER_SECONDS = 1.0;
const double EVERY_SECONDS = 0.25;

// Progress is cosmetic: a failed write to the terminal is not the run's failure.
void show(const std::string& text) {
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

const long long DAY_MS = 24LL * 3600 * 1000;

// Days apart once a run is that long: "103 d 04:05:06".
std::string virtualTime(long long ms, bool inDays) {
    return inDays ? std::to_string(ms / DAY_MS) + " d " + korvanekit::formatClock(ms % DAY_MS) : korvanekit::formatClock(ms);
}

// Thousands apart: 8897055 -> "8,897,055".
std::string grouped(double value) {
    std::string digits = std::to_string(static_cast<long long>(value));
    // Works from the right, so an insertion never shifts a place still to be handled: 8897055
    // becomes 8897,055 and then 8,897,055.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

} // namespace

ProgressLine::ProgressLine(bool on, const CycleTimes& cycleTimes) : enabled(on), times(cycleTimes) {}

void ProgressLine::start(double wallSeconds) { startSeconds = wallSeconds; }

void ProgressLine::update(long long cyclesDone, double wallSeconds) {
    double elapsed = wallSeconds - startSeconds;
    // The one-second wait also keeps elapsed above zero for the division that gives the speed.
    if (!enabled || elapsed < FIRST_AFTER_SECONDS || wallSeconds - lastShown < EVERY_SECONDS) {
        return;
    }
    lastShown = wallSeconds;
    shown = true;
    // Virtual time reached: the next cycle's, or the end of the last one.
    const long long cycles = times.count();
    const long long endMs = times.lastMs() + times.periodMs();
    // cyclesDone equal to the count has no next cycle to look up, hence the end time.
    const long long reachedMs = cyclesDone < cycles ? times.atMs(cyclesDone) : endMs;
    // Decided by the run's end, so both times on the line take the same form.
    bool inDays = endMs >= DAY_MS;
    char text[200];
    std::snprintf(text, sizeof text, "\rkorvane-sim: %3.0f%%, virtual time %s of %s, %s cycles/s\x1b[K",
                  100.0 * static_cast<double>(cyclesDone) / static_cast<double>(cycles),
                  virtualTime(reachedMs, inDays).c_str(), virtualTime(endMs, inDays).c_str(),
                  grouped(static_cast<double>(cyclesDone) / elapsed).c_str());
    show(text);
}

void ProgressLine::finish() {
    if (shown) {
        show("\r\x1b[K");
        shown = false;
    }
}

bool wantsProgressLine(bool quiet, bool traceToStandardOutput) {
    return !quiet && ::isatty(2) && !(traceToStandardOutput && ::isatty(1));
}

} // namespace korvanesim
