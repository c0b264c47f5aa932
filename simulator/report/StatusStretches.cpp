/*
 * Collects the times during which status series are not 0. The vectors watched, names and
 * openSince share one index, and sample uses openSince to open a stretch at the first nonzero
 * value and close it at the next zero. stretches completes those still open in a copy, so it
 * changes nothing and sampling can go on after it.
 */
#include "simulator/report/StatusStretches.h"

#include <algorithm>

namespace korvanesim {

StatusStretches::StatusStretches(const TraceLayout& layout) : period(layout.times.periodMs()) {
    for (std::size_t i = 0; i < layout.series.size(); ++i) {
        if (layout.series[i].status) {
            watched.push_back(i);
            names.push_back(layout.series[i].name);
            openSince.push_back(-1);
        }
    }
}

void StatusStretches::sample(long long, long long timeMs, const long long* values) {
    lastMs = timeMs;
    for (std::size_t s = 0; s < watched.size(); ++s) {
        const bool on = values[watched[s]] != 0;
        if (on && openSince[s] < 0) {
            openSince[s] = timeMs;
        } else if (!on && openSince[s] >= 0) {
            closed.push_back(StatusStretch{names[s], openSince[s], timeMs});
            openSince[s] = -1;
        }
    }
}

std::vector<StatusStretch> StatusStretches::stretches() const {
    std::vector<StatusStretch> all = closed;
    for (std::size_t s = 0; s < watched.size(); ++s) {
        if (openSince[s] >= 0) {
            all.push_back(StatusStretch{names[s], openSince[s], lastMs + period});
        }
    }
    // Stretches were closed in order of their ends, not their starts.
    std::stable_sort(all.begin(), all.end(),
                     [](const StatusStretch& a, const StatusStretch& b) { return a.fromMs < b.fromMs; });
    return all;
}

} // namespace korvanesim
