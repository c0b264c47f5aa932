/*
 * Builds the whole CSV text in memory, a header of series names and then one line per entry of
 * timesMs. Rows index each series without a check, so each must hold at least as many values as
 * timesMs.
 */
#include "simulator/CsvTraceWriter.h"

#include "simulator/TimeFormat.h"
#include "simulator/Trace.h"

namespace korvanesim {

namespace {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // A quote is doubled inside the quoted field: a"b becomes "a""b".
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + "\"";
}

} // namespace

std::string formatCsvTrace(const Trace& trace) {
    std::string out = "time_s";
    for (const TraceSeries& series : trace.series) {
        out += "," + csvField(series.name);
    }
    out += "\n";
    // An estimate that saves reallocations; longer rows still fit.
    out.reserve(out.size() + trace.timesMs.size() * (8 + 6 * trace.series.size()));
    for (std::size_t row = 0; row < trace.timesMs.size(); ++row) {
        out += formatSeconds(trace.timesMs[row]);
        for (const TraceSeries& series : trace.series) {
            out += ",";
            out += std::to_string(series.values[row]);
        }
        out += "\n";
    }
    return out;
}

} // namespace korvanesim
