#ifndef KORVANE_SIM_PROGRESS_LINE_H
#define KORVANE_SIM_PROGRESS_LINE_H

#include "simulator/model/CycleTimes.h"

namespace korvanesim {

// One line on standard error, rewritten in place, for a person watching a
// long run: how much of it is done, the virtual time reached, and the speed.
// Nothing is shown for the first second, nor when disabled.
class ProgressLine {
public:
    ProgressLine(bool enabled, const CycleTimes& times);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void start(double wallSeconds);
    void update(long long cyclesDone, double wallSeconds);
    // Clears the line, so what follows starts on a clean one.
    void finish();

private:
    bool enabled;
    bool shown = false;
    CycleTimes times;
    double startSeconds = 0;
    double lastShown = 0;
};

// Whether a run should show one: standard error is a terminal, and the
// trace does not go to that terminal too.
bool wantsProgressLine(bool quiet, bool traceToStandardOutput);

} // namespace korvanesim

#endif
