#ifndef KORVANE_SIM_CSV_TRACE_WRITER_H
#define KORVANE_SIM_CSV_TRACE_WRITER_H

#include <cstddef>

#include "simulator/model/Trace.h"

namespace korvanesim {

class OutputStream;

// "time_s" then one column per recorded variable; one row per cycle, taken
// after the cycle, written as the run goes. Names that need it are quoted as
// RFC 4180 says. With everyMs, one row per interval [k * everyMs,
// (k + 1) * everyMs) of virtual time: its last cycle, with that cycle's time.
class CsvTraceWriter : public TraceSink {
public:
    // Writes the header line.
    CsvTraceWriter(OutputStream& out, const TraceLayout& layout, long long everyMs = 0);
    void sample(long long cycle, long long timeMs, const long long* values) override;

private:
    OutputStream& out;
    std::size_t columns;
    std::size_t rowBytes;
    CycleTimes times;
    long long lastCycle;
    long long everyMs;
    long long nextIntervalMs;
};

} // namespace korvanesim

#endif
