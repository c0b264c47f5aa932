#ifndef KORVANE_SIM_TRACE_RECORDER_H
#define KORVANE_SIM_TRACE_RECORDER_H

#include <vector>

#include "hostkit/CycleSink.h"
#include "simulator/model/Trace.h"

namespace refhost {
class HostVariable;
} // namespace refhost

namespace korvanekit {
class BuiltHost;
}

namespace korvanesim {

struct Scenario;

// Samples a scenario's "record" variables after every cycle and hands them
// to the trace sinks (the CSV, the plot), in the order they were attached.
class TraceRecorder : public korvanekit::CycleSink {
public:
    // Lays the trace out (series, their kind, the events' markers); refuses
    // (InputError at /record) a variable no one registered.
    TraceRecorder(const korvanekit::BuiltHost& host, const Scenario& scenario);

    TraceLayout& layout() { return traceLayout; }
    void attach(TraceSink& sink) { sinks.push_back(&sink); }

    void cycleDone(long long cycle, long long nowMs) override;
    // The virtual time of the last cycle sampled; -1 before the first.
    long long lastCycleMs() const { return lastMs; }

private:
    TraceLayout traceLayout;
    std::vector<refhost::HostVariable*> recorded;
    std::vector<long long> values;
    std::vector<TraceSink*> sinks;
    long long lastMs = -1;
};

} // namespace korvanesim

#endif
