#include "hostkit/TrendFormat.h"

namespace korvanekit {

std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string recordHeader(const std::vector<std::string>& columns) {
    std::string line = std::string(TREND_TIME_COLUMN) + "," + TREND_CLOCK_COLUMN;
    for (const std::string& column : columns) {
        line += "," + csvCell(column);
    }
    return line;
}

} // namespace korvanekit
