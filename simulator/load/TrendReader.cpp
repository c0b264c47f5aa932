#include "simulator/load/TrendReader.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <boost/functional/hash.hpp>

#include "hostkit/InputError.h"
#include "hostkit/TrendFormat.h"
#include "simulator/load/TrendPoint.h"

namespace korvanesim {

const char* const TrendReader::CLOCK_COLUMN = korvanekit::TREND_CLOCK_COLUMN;

namespace {

// Twice the longest line, so a refill always moves less than it reads.
const std::size_t BUFFER_SIZE = 2 * TrendReader::MAX_LINE + 1;

std::string quoted(boost::string_view text) { return "\"" + std::string(text.data(), text.size()) + "\""; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string delimiterName(char c) { return c == '\t' ? std::string("a tab") : "\"" + std::string(1, c) + "\""; }

std::string delimiterKey(char c) { return c == '\t' ? std::string("\\t") : std::string(1, c); }

// How many lines are searched for the header that names the time column.
const long long HEADER_SEARCH_LINES = 1000;

} // namespace

std::size_t TrendReader::Hash::operator()(boost::string_view text) const {
    return boost::hash_range(text.begin(), text.end());
}

TrendReader::TrendReader(const std::string& path, std::string display, const TrendColumns& columns,
                         const std::vector<std::string>& points, boost::optional<TrendTime> startTime)
    : displayName(std::move(display)), buffer(new char[BUFFER_SIZE]), pointNames(points),
      dialect(columns.dialect), start(startTime) {
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw korvanekit::InputError(displayName + ": cannot open the file: " + std::strerror(errno));
    }
    // The reader's own buffer is the only one: no copy through stdio's.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    keepEmptyRows = columns.wide && columns.keepEmptyRows;
    readHeader(columns, points);
}

void TrendReader::fail(long long line, unsigned column, const std::string& problem) const {
    throw korvanekit::InputError(displayName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                     problem);
}

bool TrendReader::nextLine(boost::string_view& line) {
    for (;;) {
        const char* from = buffer.get() + begin;
        const char* newline = static_cast<const char*>(std::memchr(from, '\n', end - begin));
        if (newline || (atEof && begin < end)) {
            std::size_t length = newline ? static_cast<std::size_t>(newline - from) : end - begin;
            lineOffset = bufferOffset + static_cast<long long>(begin);
            begin += newline ? length + 1 : length;
            ++lineNumber;
            if (length > MAX_LINE) {
                fail(lineNumber, 1, "the line is longer than 1 MiB");
            }
            if (length > 0 && from[length - 1] == '\r') {
                --length;
            }
            if (length == 0) {
                ++lineCounts.empty;
                continue; // empty lines are skipped
            }
            line = boost::string_view(from, length);
            return true;
        }
        if (atEof) {
            return false;
        }
        if (end - begin > MAX_LINE) {
            fail(lineNumber + 1, 1, "the line is longer than 1 MiB");
        }
        std::memmove(buffer.get(), buffer.get() + begin, end - begin);
        bufferOffset += static_cast<long long>(begin);
        end -= begin;
        begin = 0;
        std::size_t got = std::fread(buffer.get() + end, 1, BUFFER_SIZE - end, file.get());
        end += got;
        if (got == 0) {
            if (std::ferror(file.get())) {
                throw korvanekit::InputError(displayName + ": cannot read the file: " + std::strerror(errno));
            }
            atEof = true;
        }
    }
}

void TrendReader::split(boost::string_view line, long long number) {
    cellText.clear();
    cellColumn.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (std::size_t cell = 0;; ++cell) {
        while (i < n && isBlank(line[i])) {
            ++i;
        }
        const unsigned column = static_cast<unsigned>(i + 1);
        boost::string_view text;
        if (i < n && line[i] == '"') {
            if (unquoted.size() <= cell) {
                unquoted.resize(cell + 1);
            }
            std::string& out = unquoted[cell];
            out.clear();
            std::size_t j = i + 1;
            for (;;) {
                if (j >= n) {
                    fail(number, column, "the quoted cell is not closed on its line");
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
            if (j < n && line[j] != dialect.delimiter) {
                fail(number, static_cast<unsigned>(j + 1), "unexpected text after the closing quote");
            }
            text = boost::string_view(out);
            i = j;
        } else {
            const char* comma =
                static_cast<const char*>(std::memchr(line.data() + i, dialect.delimiter, n - i));
            std::size_t stop = comma ? static_cast<std::size_t>(comma - line.data()) : n;
            std::size_t last = stop;
            while (last > i && isBlank(line[last - 1])) {
                --last;
            }
            text = line.substr(i, last - i);
            i = stop;
        }
        cellText.push_back(text);
        cellColumn.push_back(column);
        if (i >= n) {
            return;
        }
        ++i; // the delimiter
    }
}

void TrendReader::readHeader(const TrendColumns& columns, const std::vector<std::string>& points) {
    boost::string_view line;
    const std::string timeName = columns.time.empty() ? (columns.wide ? "" : "time") : columns.time;
    bool first = true;
    long long headerLine = 0;
    for (;;) {
        if (!nextLine(line)) {
            if (first) {
                fail(1, 1, "the trend file is empty; expected a header line with the column names");
            }
            fail(lineNumber + 1, 1,
                 dialect.findHeader ? "no line names the time column " + quoted(timeName)
                                    : std::string("the file ends before its header"));
        }
        if (first && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        // Excel's "sep=X" line names the delimiter and is no part of the table.
        if (first && line.size() == 5 && line.substr(0, 4) == "sep=") {
            if (dialect.delimiterGiven && line[4] != dialect.delimiter) {
                fail(lineNumber, 5,
                     "the file's sep= line names " + delimiterName(line[4]) + " but the scenario's \"delimiter\" is " +
                         delimiterName(dialect.delimiter));
            }
            dialect.delimiter = line[4];
            first = false;
            continue;
        }
        first = false;
        if (lineNumber <= dialect.skipLines || (dialect.annotation != '\0' && line[0] == dialect.annotation)) {
            continue;
        }
        if (!dialect.findHeader || timeName.empty()) {
            break;
        }
        split(line, lineNumber);
        if (std::find(cellText.begin(), cellText.end(), boost::string_view(timeName)) != cellText.end()) {
            break;
        }
        if (lineNumber >= dialect.skipLines + HEADER_SEARCH_LINES) {
            fail(lineNumber, 1,
                 "none of the first " + std::to_string(HEADER_SEARCH_LINES) + " lines names the time column " +
                     quoted(timeName) + headerHint(line, timeName));
        }
    }
    headerLine = lineNumber;
    headerText.assign(line.data(), line.size());
    split(line, headerLine);
    columnCount = cellText.size();
    lineCounts.headerLine = headerLine;
    lineCounts.empty = 0; // those before the header are lines before it
    // Unused columns may be unnamed or share a name; a name the scenario uses must be one column's.
    std::unordered_map<boost::string_view, std::size_t, Hash> columnOf;
    std::unordered_map<boost::string_view, std::size_t, Hash> secondOf;
    std::vector<std::string> names;
    for (std::size_t c = 0; c < columnCount; ++c) {
        names.emplace_back(cellText[c].data(), cellText[c].size());
    }
    headerNames = names;
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (names[c].empty()) {
            continue;
        }
        if (!columnOf.emplace(boost::string_view(names[c]), c).second) {
            secondOf.emplace(boost::string_view(names[c]), c);
        }
    }
    auto find = [&](const std::string& name, const char* what) -> long long {
        auto it = columnOf.find(boost::string_view(name));
        if (it == columnOf.end()) {
            fail(headerLine, 1,
                 std::string("the header has no column ") + quoted(name) + " (" + what + ")" +
                     headerHint(boost::string_view(headerText), name));
        }
        auto twice = secondOf.find(boost::string_view(name));
        if (twice != secondOf.end()) {
            fail(headerLine, cellColumn[twice->second],
                 "the column " + quoted(name) + " appears twice in the header (first as column " +
                     std::to_string(it->second + 1) + ")");
        }
        return static_cast<long long>(it->second);
    };
    for (std::size_t p = 0; p < points.size(); ++p) {
        pointIndex.emplace(boost::string_view(pointNames[p]), p);
    }
    if (!columns.date.empty()) {
        dateColumn = find(columns.date, "the dates");
    }
    if (columns.wide) {
        timeColumn = columns.time.empty() ? 0 : find(columns.time, "the time");
        auto clock = columnOf.find(boost::string_view(CLOCK_COLUMN));
        if (clock != columnOf.end()) {
            clockColumn = find(CLOCK_COLUMN, "the clock");
            if (start) {
                fail(headerLine, cellColumn[clock->second],
                     std::string("a recording with a ") + CLOCK_COLUMN +
                         " column starts at its first row, so the scenario cannot give it a \"start\"");
            }
            if (clockColumn == timeColumn) {
                fail(
                    headerLine, cellColumn[clock->second],
                    std::string("the column ") + CLOCK_COLUMN + " holds clock readings, not the rows' times");
            }
        }
        columnPoint.assign(columnCount, -1);
        for (std::size_t p = 0; p < points.size(); ++p) {
            if (points[p] == CLOCK_COLUMN) {
                fail(headerLine, 1,
                     std::string("the column ") + CLOCK_COLUMN +
                         " holds clock readings and cannot be mapped as a point");
            }
            long long c = find(points[p], columns.pointsAre.c_str());
            if (c == timeColumn) {
                fail(headerLine, cellColumn[c],
                     "the column " + quoted(points[p]) +
                         " is the time column and cannot be mapped as a point");
            }
            columnPoint[c] = static_cast<long long>(p);
        }
    } else {
        timeColumn = find(columns.time.empty() ? std::string("time") : columns.time, "the time");
        pointColumn = find(columns.point, "the point names");
        valueColumn = find(columns.value, "the values");
        if (pointColumn == timeColumn || valueColumn == timeColumn || valueColumn == pointColumn) {
            fail(headerLine, 1, "the time, point and value columns must be three different columns");
        }
    }
    statusColumnOf.assign(points.size(), -1);
    for (std::size_t p = 0; p < points.size() && p < columns.statusColumns.size(); ++p) {
        const std::string& name = columns.statusColumns[p];
        if (name.empty()) {
            continue;
        }
        if (name == "next" && columns.wide) {
            const long long own = static_cast<long long>(
                std::find(columnPoint.begin(), columnPoint.end(), static_cast<long long>(p)) - columnPoint.begin());
            if (own + 1 >= static_cast<long long>(columnCount)) {
                fail(headerLine, cellColumn[own], "the point " + quoted(points[p]) + " is the last column: no status column follows it");
            }
            statusColumnOf[p] = own + 1;
        } else {
            statusColumnOf[p] = find(name, "a point's status");
        }
        pointsWithStatus.push_back(p);
    }
    lastTimeOfPoint.assign(points.size(), LLONG_MIN);
    lastLineOfPoint.assign(points.size(), 0);
}

std::string TrendReader::headerHint(boost::string_view line, const std::string& name) const {
    // The line as a reader sees it: bytes that do not print are written \xHH.
    std::string shown;
    for (std::size_t i = 0; i < line.size() && shown.size() < 80; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            shown += c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t") : std::string("\\x") + hex[c >> 4] + hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (shown.size() >= 80) {
        shown += "...";
    }
    std::string said = "; line " + std::to_string(lineNumber) + ", read as the header, is \"" + shown + "\"";
    if (line.find('\0') != boost::string_view::npos || line.substr(0, 2) == "\xFF\xFE" ||
        line.substr(0, 2) == "\xFE\xFF") {
        return said + ": the file looks UTF-16 encoded; save it as UTF-8";
    }
    if (line.find('\r') != boost::string_view::npos) {
        return said + ": its lines end in a lone CR, so the file reads as one line; save it with LF or CRLF line ends";
    }
    for (char other : {',', ';', '\t', '|'}) {
        if (other != dialect.delimiter && line.find(other) != boost::string_view::npos &&
            line.find(boost::string_view(name)) != boost::string_view::npos) {
            return said + ": its columns look separated by " + delimiterName(other) + ", not " +
                   delimiterName(dialect.delimiter) + " (set \"delimiter\": \"" + delimiterKey(other) + "\")";
        }
    }
    return said;
}

boost::string_view TrendReader::valueText(std::size_t cell) {
    boost::string_view text = cellText[cell];
    for (const std::string& suffix : dialect.valueSuffixes) {
        if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == boost::string_view(suffix)) {
            text.remove_suffix(suffix.size());
            while (!text.empty() && isBlank(text.back())) {
                text.remove_suffix(1);
            }
            break;
        }
    }
    if (dialect.decimal != '.' && text.find(dialect.decimal) != boost::string_view::npos) {
        if (normalized.size() <= cell) {
            normalized.resize(cell + 1);
        }
        std::string& out = normalized[cell];
        out.assign(text.data(), text.size());
        std::replace(out.begin(), out.end(), dialect.decimal, '.');
        // Only a number takes the point: a text keeps its commas.
        if (isTrendNumber(out)) {
            return boost::string_view(out);
        }
    }
    return text;
}

long long TrendReader::readTime(boost::string_view text, unsigned column) {
    if (text.empty()) {
        fail(lineNumber, column, "the row has no time");
    }
    TrendTime time;
    std::string why;
    bool local = false;
    if (!(dialect.timePattern.empty()
              ? parseTrendTime(text, dialect.unit, time, why)
              : parsePatternTime(text, dialect.timePattern, dialect.zones, time, why,
                                 dialect.zone.known() ? &local : nullptr))) {
        fail(lineNumber, column, quoted(text) + " is not a time: " + why);
    }
    if (local) {
        long long earlier = 0;
        long long later = 0;
        switch (dialect.zone.toUtc(time.ms, earlier, later)) {
        case TrendZone::Local::GAP:
            fail(lineNumber, column,
                 quoted(text) + " does not exist in " + dialect.zone.name() +
                     ": the clocks skip it at the change to daylight-saving time");
        case TrendZone::Local::FOLD:
            // The hour repeated in autumn: the second pass once the rows have gone past the first.
            time.ms = previousInstantMs == LLONG_MIN || earlier >= previousInstantMs ? earlier : later;
            break;
        case TrendZone::Local::UNIQUE:
            time.ms = earlier;
            break;
        }
    }
    previousInstantMs = time.ms;
    // 10^11 s is the year 5138: such a number counts a finer unit.
    if (time.form == TrendTimeForm::SECONDS && dialect.unit == TrendTimeUnit::SECONDS && time.ms >= 100000000000000LL) {
        fail(lineNumber, column,
             quoted(text) + " seconds is more than 3,000 years; if the file counts milliseconds (or us, ns) "
                            "since 1970, set the trend's \"unit\": \"ms\"");
    }
    if (!formKnown) {
        formKnown = true;
        form = time.form;
        if (start && start->form != form) {
            fail(lineNumber, column,
                 std::string("the file's times are ") +
                     (form == TrendTimeForm::SECONDS ? "seconds" : "ISO 8601 timestamps") +
                     " but the scenario's start is " +
                     (form == TrendTimeForm::SECONDS ? "a timestamp" : "a number of seconds"));
        }
        if (!start) {
            start = time;
        }
    } else if (time.form != form) {
        fail(lineNumber, column,
             quoted(text) + " is " + (time.form == TrendTimeForm::SECONDS ? "seconds" : "a timestamp") +
                 " but the file's first row gives " +
                 (form == TrendTimeForm::SECONDS ? "seconds" : "timestamps") + "; one file uses one form");
    }
    return time.ms - start->ms;
}

void TrendReader::checkSecondValue(std::size_t point, long long timeMs, unsigned column) {
    if (lastTimeOfPoint[point] == timeMs) {
        fail(lineNumber, column,
             "a second value for the point " + quoted(pointNames[point]) +
                 " at one time (the first is on line " + std::to_string(lastLineOfPoint[point]) + ")");
    }
    lastTimeOfPoint[point] = timeMs;
    lastLineOfPoint[point] = lineNumber;
}

bool TrendReader::parseRow(TrendRow& row) {
    split(currentLine, lineNumber);
    if (cellText.size() != columnCount) {
        unsigned column = cellText.size() > columnCount ? cellColumn[columnCount]
                                                        : static_cast<unsigned>(currentLine.size() + 1);
        fail(lineNumber, column,
             "the row has " + std::to_string(cellText.size()) + " cells but the header names " +
                 std::to_string(columnCount) + " columns");
    }
    row.line = lineNumber;
    row.cells.clear();
    const unsigned timeAt = cellColumn[timeColumn];
    boost::string_view timeText = cellText[timeColumn];
    if (dateColumn >= 0) {
        dateTime.assign(cellText[dateColumn].data(), cellText[dateColumn].size());
        dateTime += ' ';
        dateTime.append(timeText.data(), timeText.size());
        timeText = boost::string_view(dateTime);
    }
    const long long timeMs = readTime(timeText, timeAt);
    if (clockColumn >= 0) {
        boost::string_view clockText = cellText[clockColumn];
        const unsigned clockAt = cellColumn[clockColumn];
        if (clockText.empty()) {
            fail(lineNumber, clockAt, std::string("the row has no ") + CLOCK_COLUMN + " reading");
        }
        long long ns = 0;
        std::string why;
        if (!parseClockSeconds(clockText, ns, why)) {
            fail(lineNumber, clockAt, quoted(clockText) + " is not a clock reading: " + why);
        }
        if (!haveRow) {
            firstClockNs = ns;
        } else if (ns <= previousClockNs) {
            fail(lineNumber, clockAt,
                 "the clock reading " + std::string(clockText.data(), clockText.size()) +
                     " does not come after the row before it; each row is a cycle, later than the last");
        }
        previousClockNs = ns;
        row.clockNs = ns - firstClockNs;
        row.timeMs = row.clockNs / 1000000;
    } else {
        if (haveRow && timeMs < previousTimeMs) {
            fail(lineNumber, timeAt,
                 "the row's time " + std::string(timeText.data(), timeText.size()) +
                     " is earlier than the row before it (" + previousTimeText + ")");
        }
        row.timeMs = timeMs;
    }
    haveRow = true;
    previousTimeMs = timeMs;
    previousTimeText.assign(timeText.data(), timeText.size());

    if (columnPoint.empty()) {
        auto it = pointIndex.find(cellText[pointColumn]);
        if (it == pointIndex.end()) {
            return clockColumn >= 0;
        }
        if (cellText[valueColumn].empty()) {
            fail(lineNumber, cellColumn[valueColumn], "the row has no value");
        }
        checkSecondValue(it->second, timeMs, cellColumn[valueColumn]);
        const long long status = statusColumnOf[it->second];
        if (status >= 0 && !cellText[status].empty()) {
            row.cells.push_back(TrendCell{it->second, cellColumn[status], cellText[status], true});
        }
        row.cells.push_back(
            TrendCell{it->second, cellColumn[valueColumn], valueText(static_cast<std::size_t>(valueColumn))});
        return true;
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
        const long long p = columnPoint[c];
        if (p < 0 || cellText[c].empty()) {
            continue;
        }
        if (clockColumn < 0) {
            checkSecondValue(static_cast<std::size_t>(p), timeMs, cellColumn[c]);
        }
        row.cells.push_back(TrendCell{static_cast<std::size_t>(p), cellColumn[c], valueText(c)});
    }
    for (std::size_t p : pointsWithStatus) {
        const std::size_t status = static_cast<std::size_t>(statusColumnOf[p]);
        if (!cellText[status].empty()) {
            row.cells.push_back(TrendCell{p, cellColumn[status], cellText[status], true});
        }
    }
    return !row.cells.empty() || clockColumn >= 0 || keepEmptyRows;
}

bool TrendReader::isData(boost::string_view line) {
    if (dialect.annotation != '\0' && line[0] == dialect.annotation) {
        ++lineCounts.annotations;
        return false;
    }
    if (line == boost::string_view(headerText)) {
        ++lineCounts.repeatedHeaders;
        return false;
    }
    ++lineCounts.rows;
    return true;
}

bool TrendReader::next(TrendRow& row) {
    while (nextLine(currentLine)) {
        if (isData(currentLine)) {
            if (parseRow(row)) {
                return true;
            }
            ++lineCounts.unmapped;
        }
    }
    return false;
}

TrendExtent TrendReader::extent() {
    // Every row is read: the run's length is the mapped points' last time, and
    // a file out of order is refused before the run rather than in it.
    TrendExtent result;
    TrendRow row;
    long long mappedRows = 0;
    long long firstLine = 0;
    unsigned firstColumn = 1;
    while (nextLine(currentLine)) {
        if (!isData(currentLine)) {
            continue;
        }
        if (!parseRow(row)) {
            ++lineCounts.unmapped;
        }
        if (++result.rows == 1) {
            result.firstClockNs = firstClockNs;
        }
        if (clockColumn >= 0) {
            // Each row a cycle: the cycles' times are the rows', checked in order.
            result.clockedMs.push_back(row.timeMs);
            result.lastTimeMs = row.timeMs;
            continue;
        }
        if (!row.cells.empty()) {
            if (mappedRows++ == 0) {
                result.firstTimeMs = row.timeMs;
                firstLine = row.line;
                firstColumn = cellColumn[timeColumn];
            }
            result.lastTimeMs = row.timeMs;
        }
    }
    if (dialect.unit != TrendTimeUnit::SECONDS && mappedRows >= 3 && result.lastTimeMs - result.firstTimeMs < 1000) {
        fail(firstLine, firstColumn,
             "all " + std::to_string(mappedRows) + " rows fall within one second; if the file counts seconds, set "
             "the trend's \"unit\": \"s\" (it is \"" + unitName(dialect.unit) + "\")");
    }
    return result;
}

} // namespace korvanesim
