/*
 * Reads a trace as full rows by carrying values forward: each row's cells overwrite their places
 * in held, and next hands out a copy of the whole of it. seen is never cleared, so the check for
 * missing values can only fail on the first row.
 */
#include "simulator/load/ReferenceTrace.h"

#include <charconv>

namespace korvanesim {

namespace {

TrendColumns traceColumns() {
    TrendColumns columns;
    columns.pointsAre = "a variable compared";
    columns.keepEmptyRows = true;
    return columns;
}

} // namespace

ReferenceTrace::ReferenceTrace(const std::string& path, const std::vector<std::string>& variables)
    : names(variables),
      reader(path, path, traceColumns(), variables, boost::none),
      held(variables.size(), 0),
      seen(variables.size(), false) {}

bool ReferenceTrace::next(long long& timeMs, std::vector<long long>& values) {
    if (!reader.next(row)) {
        return false;
    }
    for (const TrendCell& cell : row.cells) {
        const char* end = cell.text.data() + cell.text.size();
        long long value = 0;
        auto parsed = std::from_chars(cell.text.data(), end, value);
        // from_chars stops at the first character it cannot use, so the whole cell has to be
        // consumed too: "12.5" yields 12 but leaves ".5" and is refused.
        if (parsed.ec != std::errc() || parsed.ptr != end) {
            reader.fail(row.line, cell.column,
                        "\"" + std::string(cell.text.data(), cell.text.size()) +
                            "\" is not a whole number of " + "64 bits, as a trace holds for \"" +
                            names[cell.point] + "\"");
        }
        held[cell.point] = value;
        seen[cell.point] = true;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i]) {
            reader.fail(row.line, 1, "the trace's first row has no value for \"" + names[i] + "\"");
        }
    }
    // A trace's seconds count from the run's 0 s, even when thinned rows start later.
    const TrendTime& origin = *reader.origin();
    // origin.ms is added back: a trace that starts at 5 s has 5000 ms added to each row's time.
    timeMs = row.timeMs + (!reader.hasClock() && origin.form == TrendTimeForm::SECONDS ? origin.ms : 0);
    values = held;
    return true;
}

} // namespace korvanesim
