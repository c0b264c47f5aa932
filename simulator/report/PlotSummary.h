#ifndef KORVANE_SIM_PLOT_SUMMARY_H
#define KORVANE_SIM_PLOT_SUMMARY_H

#include <cstddef>
#include <vector>

#include "simulator/model/Trace.h"
#include "simulator/report/StatusStretches.h"

namespace korvanesim {

// What the plot draws of each series, in memory bounded whatever the length
// of the run: the cycles are split into at most MAX_COLUMNS consecutive
// columns, a fraction of a pixel wide each (fewer when many series share a
// fixed budget, never fewer than the chart's pixels), and every column keeps
// the first, last, lowest and highest value of its cycles. Every step and
// spike the full line would show at the plot's size stays; a run of no more
// cycles than columns keeps every sample.
class PlotSummary : public TraceSink {
public:
    static constexpr long long MAX_COLUMNS = 4096;
    // The chart's width in pixels: a summary has no fewer columns than that
    // (unless the run has fewer cycles).
    static constexpr long long CHART_PIXELS = 740;

    struct Column {
        long long first;
        long long last;
        long long low;
        long long high;
    };

    explicit PlotSummary(const TraceLayout& layout);
    void sample(long long cycle, long long timeMs, const long long* values) override;

    const TraceLayout& layout() const { return traceLayout; }
    long long columnCount() const { return count; }
    // The first cycle of column c (c == columnCount() gives the number of cycles).
    long long firstCycle(long long column) const;
    // Column c of series s; columns up to columnsFilled() hold samples.
    const Column& at(std::size_t s, long long c) const {
        return summary[static_cast<std::size_t>(c) * series + s];
    }
    long long columnsFilled() const { return current + 1; }
    long long lastCycle() const { return sampled; }
    // Where the layout's status series are not 0, to shade.
    std::vector<StatusStretch> stretches() const { return status.stretches(); }

private:
    const TraceLayout& traceLayout;
    long long count;
    std::size_t series;
    long long current = -1;
    long long nextStart = 0;
    long long sampled = -1;
    std::vector<Column> summary; // by column, then series
    StatusStretches status;
};

} // namespace korvanesim

#endif
