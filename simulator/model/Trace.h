#ifndef KORVANE_SIM_TRACE_H
#define KORVANE_SIM_TRACE_H

#include <string>
#include <vector>

#include "simulator/model/CycleTimes.h"

namespace korvane {
namespace mapper {
struct ModeNames;
} // namespace mapper
} // namespace korvane

namespace korvanesim {

// One recorded variable.
struct TraceSeries {
    std::string name;
    // Error codes and modes (small integers) are drawn apart from temperatures.
    bool isCode = false;
    // Set for a variable bound to one of the mapper's mode settings: its
    // values are drawn as the modes they select, under their names.
    const korvane::mapper::ModeNames* modes = nullptr;
    // False: the plot leaves it out, as a diff does a reference that never
    // leaves its run's tolerance (it would lie on that line, listed twice).
    bool drawn = true;
    // Set by a recording while its point reports a status (unavailable): the
    // report shades where it is not 0.
    bool status = false;
};

struct TraceMarker {
    long long atMs;
    std::string label;
    bool failure = false; // an expectation that failed there, else an event
};

// What a run records, known before its first cycle: when each cycle runs
// (a recording's clock may time them), and each series is sampled after
// every cycle.
struct TraceLayout {
    std::string title;
    std::string unit; // of the temperatures, for the axis; may be empty
    CycleTimes times;
    std::vector<TraceSeries> series;
    std::vector<TraceMarker> markers;
    // The run's 0 on the wall clock (ms since 1970, UTC) when it replays a
    // recording with a known start; -1: none, times count from 0.
    long long wallOriginMs = -1;
};

// Takes the samples as the run goes; values holds one per series.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void sample(long long cycle, long long timeMs, const long long* values) = 0;
};

} // namespace korvanesim

#endif
