/*
 * Redraws a single status line on standard error while a run goes on. start() fixes the moment
 * from which elapsed time counts, update() draws at limited intervals and finish() wipes the line
 * if one was drawn. The caller supplies the times, which must come from the same clock.
 */
#include "simulator/ProgressLine.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "simulator/TimeFormat.h"

namespace korvanesim {

namespace {

const double FIRST_AFTER_SECONDS = 1.0;
const double EVERY_SECONDS = 0.25;

// Progress is cosmetic: a failed write to the terminal is not the run's failure.
void show(const std::string& text) {
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
}

} // namespace

ProgressLine::ProgressLine(bool on, long long total, long long period)
    : enabled(on), cycles(total), periodMs(period) {}

void ProgressLine::start(double wallSeconds) {
    startSeconds = wallSeconds;
}

void ProgressLine::update(long long cyclesDone, double wallSeconds) {
    // The one-second wait also keeps elapsed above zero for the division below.
    double elapsed = wallSeconds - startSeconds;
    if (!enabled || elapsed < FIRST_AFTER_SECONDS || wallSeconds - lastShown < EVERY_SECONDS) {
        return;
    }
    lastShown = wallSeconds;
    shown = true;
    char text[160];
    // The carriage return overwrites the previous text, and the escape sequence clears what a
    // longer one left behind.
    std::snprintf(text, sizeof text, "\rkorvane-sim: %3.0f%%, virtual time %s of %s, %.0f cycles/s\x1b[K",
                  100.0 * static_cast<double>(cyclesDone) / static_cast<double>(cycles),
                  formatClock(cyclesDone * periodMs).c_str(), formatClock(cycles * periodMs).c_str(),
                  static_cast<double>(cyclesDone) / elapsed);
    show(text);
}

void ProgressLine::finish() {
    if (shown) {
        show("\r\x1b[K");
        shown = false;
    }
}

bool wantsProgressLine(bool quiet, bool traceToStandardOutput) {
    // A trace shown on the terminal would mix with the line; a redirected one does not.
    return !quiet && ::isatty(2) && !(traceToStandardOutput && ::isatty(1));
}

} // namespace korvanesim
