#ifndef KORVANE_SIM_LOAD_REFERENCE_TRACE_H
#define KORVANE_SIM_LOAD_REFERENCE_TRACE_H

#include <string>
#include <vector>

#include "simulator/load/TrendReader.h"

namespace korvanesim {

// A stored trace (korvane-sim's CSV: time_s, then one column per variable;
// or a live host's recording in the trend format, its first column the time)
// read back as a reference, row by row: the columns of the variables asked
// for, in that order, whatever order the file has them in. Times are seconds
// from 0; with a clock column, the clock's. A variable's
// empty cell keeps its value from the row before; every cell of the first
// row must hold a whole number. Refusals name file:line:column.
class ReferenceTrace {
public:
    ReferenceTrace(const std::string& path, const std::vector<std::string>& variables);

    // The next row's time and one value per variable; false at the end.
    bool next(long long& timeMs, std::vector<long long>& values);
    const std::string& name() const { return reader.name(); }

private:
    std::vector<std::string> names;
    TrendReader reader;
    TrendRow row;
    std::vector<long long> held;
    std::vector<bool> seen;
    std::string why;
};

} // namespace korvanesim

#endif
