#ifndef KORVANE_SIM_TRACE_H
#define KORVANE_SIM_TRACE_H

#include <string>
#include <vector>

namespace korvanesim {

// One recorded variable: its value after every cycle.
struct TraceSeries {
    std::string name;
    // Error codes and modes (small integers) are drawn apart from temperatures.
    bool isCode = false;
    std::vector<long long> values;
};

struct TraceMarker {
    long long atMs;
    std::string label;
};

// What one run recorded: cycle times, one series per recorded variable, and
// the scenario's events for the plot.
struct Trace {
    std::string title;
    std::vector<long long> timesMs;
    std::vector<TraceSeries> series;
    std::vector<TraceMarker> markers;
};

} // namespace korvanesim

#endif
