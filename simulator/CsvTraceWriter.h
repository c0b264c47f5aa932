#ifndef KORVANE_SIM_CSV_TRACE_WRITER_H
#define KORVANE_SIM_CSV_TRACE_WRITER_H

#include <string>

namespace korvanesim {

struct Trace;

// "time_s" then one column per recorded variable; one row per cycle, taken
// after the cycle. Names that need it are quoted as RFC 4180 says.
std::string formatCsvTrace(const Trace& trace);

} // namespace korvanesim

#endif
