#ifndef KORVANE_SIM_REPORT_DEVIATION_TRACE_H
#define KORVANE_SIM_REPORT_DEVIATION_TRACE_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "simulator/model/Tolerance.h"
#include "simulator/model/Trace.h"
#include "simulator/report/StatusStretches.h"

namespace korvanesim {

// What the deviation panels draw, new − reference per recorded variable, in
// memory bounded whatever the length of the run: an overview of at most
// OVERVIEW_COLUMNS columns (lowest and highest deviation, narrowest band),
// and every cycle around the first where the value leaves its band: up to
// BEFORE cycles before it and AFTER from it. Fed as DiffRun::overlay feeds a
// sink: the new run's values, then the reference's. The layout's status
// series are watched for the stretches where they are not 0.
class DeviationTrace : public TraceSink {
public:
    static constexpr long long OVERVIEW_COLUMNS = 600;
    static constexpr std::size_t BEFORE = 60;
    static constexpr std::size_t AFTER = 600;

    struct Column {
        double low;
        double high;
        double band;
        bool outside;
    };
    struct Sample {
        long long timeMs;
        double deviation;
        double band;
    };
    struct Variable {
        std::string name;
        Tolerance tolerance;
        std::vector<Column> overview;
        std::deque<Sample> window; // the cycles around the first outside the band
        long long firstOutsideMs = -1; // -1: never outside the band
        long long lastOutsideMs = -1; // within the window
        double largest = 0; // the largest |deviation| of the run
    };
    using Stretch = StatusStretch;

    // layout: the new run's series then the reference's, as overlayLayout gives them.
    DeviationTrace(const TraceLayout& layout, std::vector<Tolerance> tolerances);
    void sample(long long cycle, long long timeMs, const long long* values) override;

    const std::vector<Variable>& variables() const { return all; }
    std::vector<Stretch> stretches() const { return status.stretches(); }
    long long endMs() const { return lastMs; }
    long long periodMs() const { return period; }

private:
    std::vector<Variable> all;
    long long cycles;
    long long period;
    StatusStretches status;
    long long lastMs = 0;
};

} // namespace korvanesim

#endif
