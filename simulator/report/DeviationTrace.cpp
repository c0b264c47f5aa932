/*
 * Reduces a run to what the deviation panels need while the run is still going on. The constructor
 * pairs the first half of the layout's series with the second half and fixes the number of
 * overview columns; each sample() call then folds one cycle into the overview and the window of
 * every variable and passes the same values on to the status stretches. Calls have to come in
 * cycle order, since the window is a queue in arrival order.
 */
#include "simulator/report/DeviationTrace.h"

#include <algorithm>
#include <cmath>

namespace korvanesim {

DeviationTrace::DeviationTrace(const TraceLayout& layout, std::vector<Tolerance> tolerances)
    : cycles(std::max<long long>(1, layout.times.count())), period(layout.times.periodMs()), status(layout) {
    const std::size_t n = layout.series.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        Variable v;
        v.name = layout.series[i].name;
        v.tolerance = i < tolerances.size() ? tolerances[i] : Tolerance();
        // A band of -1 marks a column without samples, so its first sample replaces the zeros
        // instead of being merged with them.
        v.overview.assign(static_cast<std::size_t>(std::min(cycles, OVERVIEW_COLUMNS)),
                          Column{0, 0, -1, false});
        all.push_back(v);
    }
}

void DeviationTrace::sample(long long cycle, long long timeMs, const long long* values) {
    lastMs = timeMs;
    const std::size_t n = all.size();
    // With 1200 cycles and 600 columns, cycles 0 and 1 share column 0 and cycle 1199 lands in 599.
    // A cycle beyond the announced count stays in the last column.
    const std::size_t column = static_cast<std::size_t>(
        std::min(cycle, cycles - 1) * static_cast<long long>(all.empty() ? 1 : all[0].overview.size()) / cycles);
    for (std::size_t i = 0; i < n; ++i) {
        Variable& v = all[i];
        const double deviation = static_cast<double>(values[i]) - static_cast<double>(values[n + i]);
        const double band = std::max(v.tolerance.absolute, v.tolerance.relative * std::fabs(static_cast<double>(values[n + i])));
        const bool outside = std::fabs(deviation) > band;
        v.largest = std::max(v.largest, std::fabs(deviation));
        Column& c = v.overview[column];
        if (c.band < 0) {
            c = Column{deviation, deviation, band, outside};
        } else {
            c.low = std::min(c.low, deviation);
            c.high = std::max(c.high, deviation);
            c.band = std::min(c.band, band);
            c.outside = c.outside || outside;
        }
        if (v.firstOutsideMs < 0) {
            v.window.push_back(Sample{timeMs, deviation, band});
            if (v.window.size() > BEFORE) {
                v.window.pop_front();
            }
            if (outside) {
                v.firstOutsideMs = v.lastOutsideMs = timeMs;
            }
        } else if (v.window.size() < BEFORE + AFTER) {
            // The cap of 660 covers the whole window, and lastOutsideMs stops moving once it is
            // full.
            v.window.push_back(Sample{timeMs, deviation, band});
            if (outside) {
                v.lastOutsideMs = timeMs;
            }
        }
    }
    status.sample(cycle, timeMs, values);
}

} // namespace korvanesim
