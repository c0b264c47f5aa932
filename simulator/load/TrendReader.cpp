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

namespace korvanesim {

const char* const TrendReader::CLOCK_COLUMN = korvanekit::TREND_CLOCK_COLUMN;

namespace {

// Twice the longest line, so a refill always moves less than it reads.
const std::size_t BUFFER_SIZE = 2 * TrendReader::MAX_LINE + 1;

std::string quoted(boost::string_view text) { return "\"" + std::string(text.data(), text.size()) + "\""; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::size_t TrendReader::Hash::operator()(boost::string_view text) const {
    return boost::hash_range(text.begin(), text.end());
}

TrendReader::TrendReader(const std::string& path, std::string display, const TrendColumns& columns,
                         const std::vector<std::string>& points, boost::optional<TrendTime> startTime)
    : displayName(std::move(display)), buffer(new char[BUFFER_SIZE]), pointNames(points), start(startTime) {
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
            if (j < n && line[j] != ',') {
                fail(number, static_cast<unsigned>(j + 1), "unexpected text after the closing quote");
            }
            text = boost::string_view(out);
            i = j;
        } else {
            const char* comma = static_cast<const char*>(std::memchr(line.data() + i, ',', n - i));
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
        ++i; // the comma
    }
}

void TrendReader::readHeader(const TrendColumns& columns, const std::vector<std::string>& points) {
    boost::string_view line;
    if (!nextLine(line)) {
        fail(1, 1, "the trend file is empty; expected a header line with the column names");
    }
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);
    }
    const long long headerLine = lineNumber;
    split(line, headerLine);
    columnCount = cellText.size();
    std::unordered_map<boost::string_view, std::size_t, Hash> columnOf;
    std::vector<std::string> names;
    for (std::size_t c = 0; c < columnCount; ++c) {
        names.emplace_back(cellText[c].data(), cellText[c].size());
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (names[c].empty()) {
            fail(headerLine, cellColumn[c], "a column of the header has no name");
        }
        auto added = columnOf.emplace(boost::string_view(names[c]), c);
        if (!added.second) {
            fail(headerLine, cellColumn[c],
                 "the column " + quoted(names[c]) + " appears twice in the header (first as column " +
                     std::to_string(added.first->second + 1) + ")");
        }
    }
    auto find = [&](const std::string& name, const char* what) -> long long {
        auto it = columnOf.find(boost::string_view(name));
        if (it == columnOf.end()) {
            fail(headerLine, 1, std::string("the header has no column ") + quoted(name) + " (" + what + ")");
        }
        return static_cast<long long>(it->second);
    };
    for (std::size_t p = 0; p < points.size(); ++p) {
        pointIndex.emplace(boost::string_view(pointNames[p]), p);
    }
    if (columns.wide) {
        timeColumn = columns.time.empty() ? 0 : find(columns.time, "the time");
        auto clock = columnOf.find(boost::string_view(CLOCK_COLUMN));
        if (clock != columnOf.end()) {
            clockColumn = static_cast<long long>(clock->second);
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
    lastTimeOfPoint.assign(points.size(), LLONG_MIN);
    lastLineOfPoint.assign(points.size(), 0);
}

long long TrendReader::readTime(boost::string_view text, unsigned column) {
    if (text.empty()) {
        fail(lineNumber, column, "the row has no time");
    }
    TrendTime time;
    std::string why;
    if (!parseTrendTime(text, time, why)) {
        fail(lineNumber, column, quoted(text) + " is not a time: " + why);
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
    const long long timeMs = readTime(cellText[timeColumn], timeAt);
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
                 "the row's time " + std::string(cellText[timeColumn].data(), cellText[timeColumn].size()) +
                     " is earlier than the row before it (" + previousTimeText + ")");
        }
        row.timeMs = timeMs;
    }
    haveRow = true;
    previousTimeMs = timeMs;
    previousTimeText.assign(cellText[timeColumn].data(), cellText[timeColumn].size());

    if (columnPoint.empty()) {
        auto it = pointIndex.find(cellText[pointColumn]);
        if (it == pointIndex.end()) {
            return clockColumn >= 0;
        }
        if (cellText[valueColumn].empty()) {
            fail(lineNumber, cellColumn[valueColumn], "the row has no value");
        }
        checkSecondValue(it->second, timeMs, cellColumn[valueColumn]);
        row.cells.push_back(TrendCell{it->second, cellColumn[valueColumn], cellText[valueColumn]});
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
        row.cells.push_back(TrendCell{static_cast<std::size_t>(p), cellColumn[c], cellText[c]});
    }
    return !row.cells.empty() || clockColumn >= 0 || keepEmptyRows;
}

bool TrendReader::next(TrendRow& row) {
    while (nextLine(currentLine)) {
        if (parseRow(row)) {
            return true;
        }
    }
    return false;
}

TrendExtent TrendReader::extent() {
    TrendExtent result;
    TrendRow row;
    if (!nextLine(currentLine)) {
        return result;
    }
    // The first row sets the start; the last one, read again, the end.
    parseRow(row);
    result.rows = 1;
    result.lastTimeMs = row.timeMs;
    result.firstClockNs = firstClockNs;
    if (clockColumn >= 0) {
        // Each row a cycle: the cycles' times are the rows', checked in order.
        result.clockedMs.push_back(row.timeMs);
        while (nextLine(currentLine)) {
            parseRow(row);
            result.clockedMs.push_back(row.timeMs);
        }
        result.rows = static_cast<long long>(result.clockedMs.size());
        result.lastTimeMs = result.clockedMs.back();
        return result;
    }
    long long lastOffset = -1;
    long long lastNumber = 0;
    std::size_t lastLength = 0;
    boost::string_view line;
    while (nextLine(line)) {
        ++result.rows;
        lastOffset = lineOffset;
        lastNumber = lineNumber;
        lastLength = line.size();
    }
    if (lastOffset >= 0) {
        std::string last(lastLength, '\0');
        if (::fseeko(file.get(), static_cast<off_t>(lastOffset), SEEK_SET) != 0 ||
            std::fread(&last[0], 1, lastLength, file.get()) != lastLength) {
            throw korvanekit::InputError(displayName + ": cannot read the file's last row again (" +
                             std::strerror(errno) +
                             "); a recording that is not a regular file needs a "
                             "\"duration\" or \"cycles\" in the scenario");
        }
        currentLine = boost::string_view(last);
        lineNumber = lastNumber;
        // Its time only: rows in between were not read, so neither order nor duplicates are known.
        haveRow = false;
        std::fill(lastTimeOfPoint.begin(), lastTimeOfPoint.end(), LLONG_MIN);
        long long firstClock = firstClockNs;
        parseRow(row);
        result.lastTimeMs = clockColumn >= 0 ? (previousClockNs - firstClock) / 1000000 : row.timeMs;
    }
    return result;
}

} // namespace korvanesim
