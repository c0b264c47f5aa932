#ifndef KORVANE_SIM_SVG_PLOT_WRITER_H
#define KORVANE_SIM_SVG_PLOT_WRITER_H

#include <string>
#include <vector>

#include "simulator/model/Trace.h"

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

private:
    const TraceLayout& traceLayout;
    long long count;
    std::size_t series;
    long long current = -1;
    long long nextStart = 0;
    long long sampled = -1;
    std::vector<Column> summary; // by column, then series
};

// A self-contained SVG line chart of a trace: temperatures in the upper
// panel (their axis in the scenario's unit), error codes below, and a panel
// for each mode setting recorded, its modes named; a shared time axis, a
// legend with one entry per series (dashed as its line is, where it lies on
// another) and the scenario's events as numbered markers and a list. Each
// series is one <polyline> with class "series" and its variable name in
// data-variable; each marker is a <g class="event">, and the numbers above
// the chart are <text class="event-label">.
std::string formatSvgPlot(const PlotSummary& summary);

} // namespace korvanesim

#endif
