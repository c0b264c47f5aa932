/*
 * Writes CSV cells and a record's header line, and splits CSV lines back into cells. Quoting on
 * the way out matches the splitter's rules, so text without line ends survives the round trip. The
 * splitter returns views: plain cells point into the caller's line, quoted ones into strings the
 * object keeps and reuses for the next line.
 */
#include "hostkit/TrendFormat.h"

#include <cstring>

namespace korvanekit {

std::string csvCell(const std::string& text) {
    // Blanks at either end would be trimmed by the reader: quoted, they stay.
    const bool blankEnds = !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                             text.back() == '\t');
    if (!blankEnds && text.find_first_of(",\"\r\n") == std::string::npos) {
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

namespace korvanekit {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

// Each pass reads one cell and stops at its delimiter or the line's end. For a, "x""y" the second
// cell is x"y at column 4, where its opening quote stands. After a false return, the cells before
// the faulty one are still held.
bool CsvCells::split(boost::string_view line, char delimiter) {
    texts.clear();
    columns.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (std::size_t cell = 0;; ++cell) {
        while (i < n && isBlank(line[i])) {
            ++i;
        }
        const unsigned column = static_cast<unsigned>(i + 1);
        boost::string_view text;
        if (i < n && line[i] == '"') {
            // Storage is indexed by cell number, so plain cells may leave unused entries between
            // quoted ones.
            if (unquoted.size() <= cell) {
                unquoted.resize(cell + 1);
            }
            std::string& out = unquoted[cell];
            out.clear();
            std::size_t j = i + 1;
            for (;;) {
                if (j >= n) {
                    why = "the quoted cell is not closed on its line";
                    whyColumn = column;
                    return false;
                }
                if (line[j] == '"') {
                    if (j + 1 < n && line[j + 1] == '"') {
                        out += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                out += line[j++];
            }
            while (j < n && isBlank(line[j])) {
                ++j;
            }
            if (j < n && line[j] != delimiter) {
                why = "unexpected text after the closing quote";
                whyColumn = static_cast<unsigned>(j + 1);
                return false;
            }
            // The view is taken only once the string is complete, since appending could move its
            // characters.
            text = boost::string_view(out);
            i = j;
        } else {
            const char* found = static_cast<const char*>(std::memchr(line.data() + i, delimiter, n - i));
            std::size_t stop = found ? static_cast<std::size_t>(found - line.data()) : n;
            std::size_t last = stop;
            while (last > i && isBlank(line[last - 1])) {
                --last;
            }
            text = line.substr(i, last - i);
            i = stop;
        }
        texts.push_back(text);
        columns.push_back(column);
        if (i >= n) {
            return true;
        }
        // Stepping past a final delimiter starts one more pass, so "a," gives two cells, the
        // second empty. An empty line gives one empty cell.
        ++i; // the delimiter
    }
}

// Rows that already have count cells or more are left as they are; nothing is cut off.
void CsvCells::padTo(std::size_t count, unsigned column) {
    while (texts.size() < count) {
        texts.emplace_back();
        columns.push_back(column);
    }
}

} // namespace korvanekit
