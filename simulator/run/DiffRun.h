#ifndef KORVANE_SIM_RUN_DIFF_RUN_H
#define KORVANE_SIM_RUN_DIFF_RUN_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "simulator/model/Tolerance.h"
#include "simulator/model/Trace.h"
#include "simulator/report/TraceComparison.h"

namespace korvanekit {
class CycleSink;
}

namespace korvanesim {

class ReferenceTrace;
class ScenarioRun;

// A scenario run compared with a reference as it goes, every recorded
// variable cycle by cycle in a tube of its tolerance: another run (a second
// plug-in on a host of its own, the two in lockstep on the one virtual
// clock) or a stored trace read row by row. Memory does not grow with the
// run's length. The runs must outlive it.
class DiffRun {
public:
    // One tolerance per recorded variable of the run, in its order.
    DiffRun(ScenarioRun& compared, std::vector<Tolerance> tolerances);
    ~DiffRun();

    // The reference is this run; its record must name the same variables.
    void against(ScenarioRun& reference);
    // The reference is the trace in this file (InputError when it cannot be
    // read, naming file:line:column).
    void againstTrace(const std::string& path);
    // Told every cycle: the compared run's values, then the reference's
    // (held from its last row at or before the cycle), series in that order.
    void overlay(TraceSink& sink) { overlaySink = &sink; }

    // Runs every cycle; traceSinks take the compared run's samples.
    void run(const std::vector<TraceSink*>& traceSinks, const std::vector<korvanekit::CycleSink*>& others);

    const TraceComparison& comparison() const { return result; }

private:
    class ComparedSide;
    class ReferenceSide;
    friend class ComparedSide;
    friend class ReferenceSide;

    void readReferenceUntil(long long timeMs);

    ScenarioRun& compared;
    ScenarioRun* reference = nullptr;
    std::unique_ptr<ReferenceTrace> trace;
    TraceComparison result;
    long long maxToleranceMs = 0;
    TraceSink* overlaySink = nullptr;
    std::vector<long long> both; // compared values, then reference values

    // A stored trace's rows read ahead of the run by the time tolerance.
    struct Row {
        long long timeMs;
        std::vector<long long> values;
    };
    std::deque<Row> ahead;
    bool traceEnded = false;
    bool haveHeld = false;
};

} // namespace korvanesim

#endif
