#include "simulator/report/CsvTraceWriter.h"

#include <charconv>

#include "hostkit/TimeFormat.h"
#include "hostkit/TrendFormat.h"
#include "simulator/report/OutputStream.h"

namespace korvanesim {

namespace {

// A time (24 bytes at most), then a comma and up to 20 characters per value, then the newline.
const std::size_t TIME_BYTES = 24;
const std::size_t VALUE_BYTES = 21;

} // namespace

CsvTraceWriter::CsvTraceWriter(OutputStream& stream, const TraceLayout& layout, long long every)
    : out(stream),
      columns(layout.series.size()),
      rowBytes(TIME_BYTES + VALUE_BYTES * columns + 1),
      times(layout.times),
      lastCycle(layout.times.count() - 1),
      everyMs(every),
      nextIntervalMs(every) {
    std::string header = "time_s";
    for (const TraceSeries& series : layout.series) {
        header += "," + korvanekit::csvCell(series.name);
    }
    out.write(header + "\n");
}

void CsvTraceWriter::sample(long long cycle, long long timeMs, const long long* values) {
    // A row when the next cycle falls in a later interval, and the run's last.
    if (everyMs > 0 && cycle != lastCycle) {
        long long nextMs = times.atMs(cycle + 1);
        if (nextMs < nextIntervalMs) {
            return;
        }
        nextIntervalMs = (nextMs / everyMs + 1) * everyMs;
    }
    char* at = korvanekit::appendSeconds(out.reserve(rowBytes), timeMs);
    for (std::size_t i = 0; i < columns; ++i) {
        *at++ = ',';
        at = std::to_chars(at, at + VALUE_BYTES, values[i]).ptr;
    }
    *at++ = '\n';
    out.advance(at);
}

} // namespace korvanesim
