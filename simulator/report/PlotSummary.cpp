#include "simulator/report/PlotSummary.h"

#include <algorithm>

namespace korvanesim {

namespace {

// Few series get the finest columns; many share a fixed budget, but never
// get fewer columns than the chart has pixels.
const long long TOTAL_COLUMNS = 16 * PlotSummary::MAX_COLUMNS;

long long columnsFor(const TraceLayout& layout) {
    long long perSeries =
        TOTAL_COLUMNS / std::max<long long>(1, static_cast<long long>(layout.series.size()));
    perSeries = std::max(PlotSummary::CHART_PIXELS, std::min(PlotSummary::MAX_COLUMNS, perSeries));
    return std::max(1LL, std::min(layout.times.count(), perSeries));
}

} // namespace

PlotSummary::PlotSummary(const TraceLayout& layout)
    : traceLayout(layout),
      count(columnsFor(layout)),
      series(layout.series.size()),
      summary(static_cast<std::size_t>(count) * series),
      status(layout) {}

long long PlotSummary::firstCycle(long long column) const {
    // ceil(column * cycles / count), exact for any run length without a
    // wider type (32-bit targets have none): column < count, so
    // column * (cycles % count) < count * count stays small.
    long long whole = traceLayout.times.count() / count;
    long long part = traceLayout.times.count() % count;
    return column * whole + (column * part + count - 1) / count;
}

void PlotSummary::sample(long long cycle, long long timeMs, const long long* values) {
    if (cycle == nextStart) {
        ++current;
        nextStart = firstCycle(current + 1);
        Column* column = &summary[static_cast<std::size_t>(current) * series];
        for (std::size_t s = 0; s < series; ++s) {
            column[s] = Column{values[s], values[s], values[s], values[s]};
        }
    } else {
        Column* column = &summary[static_cast<std::size_t>(current) * series];
        for (std::size_t s = 0; s < series; ++s) {
            long long v = values[s];
            column[s].last = v;
            column[s].low = std::min(column[s].low, v);
            column[s].high = std::max(column[s].high, v);
        }
    }
    sampled = cycle;
    if (status.watching()) {
        status.sample(cycle, timeMs, values);
    }
}

} // namespace korvanesim
