#ifndef KORVANE_SIM_TRACE_RECORDER_H
#define KORVANE_SIM_TRACE_RECORDER_H

#include <vector>

#include "simulator/model/CycleSink.h"
#include "simulator/model/Trace.h"

namespace refhost {
class HostVariable;
} // namespace refhost

namespace korvanesim {

class BuiltHost;
struct Scenario;

// Samples a scenario's "record" variables after every cycle and hands them
// to the trace sinks (the CSV, the plot), in the order they were attached.
class TraceRecorder : public CycleSink {
public:
    // Lays the trace out (series, their kind, the events' markers); refuses
    // (InputError at /record) a variable no one registered.
    TraceRecorder(const BuiltHost& host, const Scenario& scenario);

    TraceLayout& layout() { return traceLayout; }
    void attach(TraceSink& sink) { sinks.push_back(&sink); }

    void cycleDone(long long cycle, long long nowMs) override;

private:
    TraceLayout traceLayout;
    std::vector<refhost::HostVariable*> recorded;
    std::vector<long long> values;
    std::vector<TraceSink*> sinks;
};

} // namespace korvanesim

#endif
