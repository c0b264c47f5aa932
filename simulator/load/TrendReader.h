#ifndef KORVANE_SIM_LOAD_TREND_READER_H
#define KORVANE_SIM_LOAD_TREND_READER_H

#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>
#include <boost/utility/string_view.hpp>

#include "hostkit/TrendFormat.h"
#include "simulator/load/TrendDialect.h"
#include "simulator/load/TrendTime.h"

namespace korvanesim {

// How a recording lays out its samples, and the names of its columns.
struct TrendColumns {
    bool wide = true;
    std::string time; // empty: the first column (wide), "time" (long)
    std::string point = "point"; // long only
    std::string value = "value"; // long only
    // A column of dates whose row's time column holds the time of day; the
    // two are read as "DATE TIME" (with the dialect's time pattern).
    std::string date;
    // Per point (in the reader's order): the column of its status cells,
    // "next" for the column after the point's own (wide), "" for none.
    std::vector<std::string> statusColumns;
    // What a wide file's point columns are, for the message when one is missing.
    std::string pointsAre = "a point the scenario maps";
    // Wide: a row of its time alone is still a row (in a trace, the row before repeated).
    bool keepEmptyRows = false;
    // The rows as written, their order unchecked (a survey of a grouped file).
    bool asWritten = false;
    TrendDialect dialect;
};

// One non-empty value cell of a mapped point. The text is unquoted and
// trimmed; it stays valid until the next call of next().
struct TrendCell {
    std::size_t point; // index into the reader's points
    unsigned column; // byte column of the cell, from 1
    boost::string_view text;
    bool status = false; // the point's status cell, not its value
};

struct TrendRow {
    long long line = 0;
    // Milliseconds from the run's 0 s (negative before the start). With a
    // clock column: the clock's reading since the first row, truncated.
    long long timeMs = 0;
    // With a clock column: nanoseconds since the first row's reading.
    long long clockNs = 0;
    std::vector<TrendCell> cells;
};

// Where a recording ends, found by reading it through once: the number of
// rows and the time of the last one that holds a value of a mapped point.
struct TrendExtent {
    long long rows = 0;
    long long lastTimeMs = 0;
    long long firstTimeMs = 0; // of the first row with a mapped value
    // With a clock column: the first row's reading, in nanoseconds, and
    // each row's time as TrendRow::timeMs gives it (every row is read).
    long long firstClockNs = 0;
    std::vector<long long> clockedMs;
};

// The lines a reader has met that gave no row, by why, and the rows it read.
// A grouped file's are counted in its pre-scan, which reads the whole file.
struct TrendLineCounts {
    long long headerLine = 0; // the line read as the header
    long long rows = 0; // data rows read, whether or not they hold a mapped value
    long long unmapped = 0; // of them: rows with nothing for a mapped point
    long long annotations = 0; // after the header
    long long repeatedHeaders = 0;
    long long empty = 0; // after the header
};

// Reads a trend CSV file row by row with a fixed buffer, so memory does not
// grow with the file: in time order as written, merged from its groups (one
// buffer a mapped point), or from its end (newest first). Refuses what it cannot read exactly with InputError
// "<file>:<line>:<column>: <problem>": malformed lines and cells, times in the
// wrong form, rows out of order, a second value for a point at one time. The
// values themselves are left to the caller, which knows their variables; it
// reports a bad value with fail().
class TrendReader {
public:
    // The column named so holds each cycle's clock reading (wide files only).
    static const char* const CLOCK_COLUMN;
    // The longest line read; a longer one is refused.
    static const std::size_t MAX_LINE = 1 << 20;

    // points: the point names the caller maps (wide: column headers; long:
    // point names). start: the recording's instant that is 0 s, if given.
    TrendReader(const std::string& path, std::string displayName, const TrendColumns& columns,
                const std::vector<std::string>& points, boost::optional<TrendTime> start);
    ~TrendReader();
    TrendReader(const TrendReader&) = delete;
    TrendReader& operator=(const TrendReader&) = delete;

    // The next row holding anything for a mapped point (or, with a clock
    // column, every row); false at the end of the file.
    bool next(TrendRow& row);
    // Reads the rest of the file (call it before any next()).
    TrendExtent extent();

    bool hasClock() const { return clockColumn >= 0; }
    // The instant that is 0 s: the start given, else the first row's time
    // (known once a row was read).
    const boost::optional<TrendTime>& origin() const { return start; }
    const std::string& name() const { return displayName; }
    const TrendLineCounts& counts() const { return lineCounts; }
    // The header line as read, and its cells.
    const std::string& header() const { return headerText; }
    const std::vector<std::string>& headerCells() const { return headerNames; }
    // The cells of the row next() returned last (unquoted, trimmed) with
    // their byte columns; a cell's value() is its text as a number reads it.
    const std::vector<boost::string_view>& rowCells() const { return cells.all(); }
    const std::vector<unsigned>& rowColumns() const { return cells.allColumns(); }
    boost::string_view value(std::size_t cell) { return valueText(cell); }
    const TrendDialect& readDialect() const { return dialect; } // with a sep= line's delimiter
    [[noreturn]] void fail(long long line, unsigned column, const std::string& problem) const;
    // Why a row of a grouped file is refused when it is earlier than the row
    // before it of the same point.
    static std::string groupOrderProblem(boost::string_view time, const std::string& before,
                                         boost::string_view point);

private:
    struct Hash {
        std::size_t operator()(boost::string_view text) const;
    };
    // A region of the file read line by line, forward or from its end, with a
    // buffer of its own (TrendReader.cpp).
    class Lines;
    class BackLines;
    // The order rows are checked in: the row read before, and the last time
    // read (a local time's repeated hour is judged by it).
    struct Sequence {
        bool have = false;
        long long previousInstantMs = LLONG_MIN; // the last time read, in ms since 1970 or the file's 0
        long long previousMs = 0; // the last row's
        std::string previousText;
    };
    // One point's rows of a grouped file, found by the pre-scan.
    struct Group {
        std::size_t point;
        long long from; // file offsets of its first row and past its last
        long long to;
        long long lineBefore; // the line number before its first row
    };
    // A group read as the merge goes: its next row and that row's time.
    struct Cursor {
        std::unique_ptr<Lines> lines;
        Sequence sequence;
        boost::string_view line;
        long long lineNumber = 0;
        long long timeMs = 0;
    };

    bool nextLine(boost::string_view& line);
    // The next data row's line (forward or from the end), in currentLine and lineNumber.
    bool nextDataLine();
    void readHeader(const TrendColumns& columns, const std::vector<std::string>& points);
    // Why a header line may lack the column named: the first cause found in it.
    std::string headerHint(boost::string_view line, const std::string& name) const;
    // The cell as its point's value: unit suffix cut, decimal comma made a point.
    boost::string_view valueText(std::size_t cell);
    // Splits a line into cells (unquoted, trimmed) with their columns.
    void split(boost::string_view line, long long lineNumber);
    // Splits currentLine as a row: as many cells as the header.
    void splitRow();
    // The row's time as an instant (ms since 1970, or the file's seconds).
    long long rowTime(Sequence& order, unsigned& timeAt, boost::string_view& timeText);
    bool parseRow(TrendRow& row);
    // The row's cells of mapped points; false when it has none to give.
    bool collectCells(TrendRow& row, long long timeMs);
    // False for an annotation line, or the header again (a table of its own
    // begins); counted either way.
    bool isData(boost::string_view line);
    bool isDataUncounted(boost::string_view line) const;
    long long readTime(boost::string_view text, unsigned column, Sequence& order);
    void checkSecondValue(std::size_t point, long long timeMs, unsigned column);
    void checkUnit(long long mappedRows, long long firstLine, unsigned firstColumn, long long spanMs) const;
    // Grouped files: every row read once to find each mapped point's group,
    // each checked in order; then the groups merged by time.
    void scanGroups();
    bool nextMerged(TrendRow& row);
    void advance(std::size_t group);
    // Newest-first files: the rows after the header read from the end.
    void startBackward();

    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };

    std::string displayName;
    // Closed however the reader ends, a refusal in the constructor included.
    Descriptor file;
    std::unique_ptr<Lines> lines;
    std::unique_ptr<BackLines> backLines;
    long long lineNumber = 0; // of the line read last
    boost::string_view currentLine;

    std::vector<std::string> pointNames;
    std::unordered_map<boost::string_view, std::size_t, Hash> pointIndex; // views into pointNames
    std::size_t columnCount = 0;
    std::vector<long long> columnPoint; // wide: point index of each column, or -1
    long long timeColumn = -1;
    long long clockColumn = -1;
    bool keepEmptyRows = false;
    bool asWritten = false;
    long long dateColumn = -1;
    std::vector<long long> statusColumnOf; // per point, or -1
    std::vector<std::size_t> pointsWithStatus;
    std::string dateTime; // a row's date and time, joined
    long long pointColumn = -1; // long
    long long valueColumn = -1; // long

    korvanekit::CsvCells cells;
    std::deque<std::string> normalized; // valueText's copies, one a cell
    TrendDialect dialect;
    std::string headerText; // the header line as read, for messages
    std::vector<std::string> headerNames;
    TrendLineCounts lineCounts;

    boost::optional<TrendTime> start;
    bool formKnown = false;
    TrendTimeForm form = TrendTimeForm::SECONDS;
    bool haveRow = false;
    Sequence sequence;
    long long firstClockNs = 0;
    long long previousClockNs = 0;
    std::vector<long long> lastTimeOfPoint;
    std::vector<long long> lastLineOfPoint;

    bool scanned = false;
    TrendExtent scannedExtent;
    std::vector<Group> groups;
    std::vector<Cursor> cursors;
    // The merge's heads: (time, group), the earliest on top.
    std::vector<std::pair<long long, std::size_t>> heads;
    long long emitted = -1; // the group whose row next() gave last
    long long cellsOf = -1; // the group whose row the cells hold
    bool merging = false;
    bool backward = false;
};

} // namespace korvanesim

#endif
