#ifndef KORVANE_KIT_TREND_FORMAT_H
#define KORVANE_KIT_TREND_FORMAT_H

#include <deque>
#include <string>
#include <vector>

#include <boost/utility/string_view.hpp>

namespace korvanekit {

// The columns a live host's record starts with: each row's wall-clock time
// and its monotonic clock reading, which a replay follows cycle by cycle.
constexpr const char* TREND_TIME_COLUMN = "time";
constexpr const char* TREND_CLOCK_COLUMN = "clock_s";

// A CSV cell as the trend reader takes it back: as written, or in double
// quotes (a quote doubled) when it holds a comma, a quote or a line end, or
// begins or ends with a space or tab.
std::string csvCell(const std::string& text);

// "time,clock_s" and the given columns, each a cell, without the line end.
std::string recordHeader(const std::vector<std::string>& columns);

// The cells of one CSV line, the way csvCell writes them back: apart by the
// delimiter, spaces and tabs around a cell dropped, a cell in double quotes
// holding delimiters and "" for a quote (never a line end). The texts stay
// valid until the next split, and while the line they view is kept.
class CsvCells {
public:
    // False for a line that is not cells, with the problem and its byte column.
    bool split(boost::string_view line, char delimiter = ',');
    // Empty cells after the last, up to count, each at column (a short row read as full).
    void padTo(std::size_t count, unsigned column);

    std::size_t size() const { return texts.size(); }
    boost::string_view text(std::size_t cell) const { return texts[cell]; }
    unsigned column(std::size_t cell) const { return columns[cell]; } // byte column of the cell, from 1
    const std::vector<boost::string_view>& all() const { return texts; }
    const std::vector<unsigned>& allColumns() const { return columns; }
    const std::string& problem() const { return why; }
    unsigned problemColumn() const { return whyColumn; }

private:
    std::vector<boost::string_view> texts;
    std::vector<unsigned> columns;
    // A quoted cell's text with "" made "; a deque, so that growing it moves
    // none of the texts the cells of the line already point into.
    std::deque<std::string> unquoted;
    std::string why;
    unsigned whyColumn = 0;
};

} // namespace korvanekit

#endif
