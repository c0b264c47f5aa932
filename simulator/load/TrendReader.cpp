/*
 * Reads a delimited trend recording and hands out its rows as cells of the mapped points, with
 * times counted from the run's start. The constructor opens the file and resolves the header's
 * names to column indexes; next() and extent() then pull data lines, split them, turn the time
 * cell into an instant and collect the cells. A file in time order goes forward through Lines, a
 * newest-first one backward through BackLines, and a grouped one is scanned once for each point's
 * byte range and then merged through a heap. The current line, its number and its split cells are
 * members that each row overwrites, so a row's texts must be used before the next row is read.
 * Input that does not fit throws InputError, mostly with file, line and column.
 */
#include "simulator/load/TrendReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include <boost/functional/hash.hpp>

#include "hostkit/InputError.h"
#include "hostkit/Quoted.h"
#include "hostkit/TrendFormat.h"
#include "simulator/load/TrendPoint.h"

namespace korvanesim {

const char* const TrendReader::CLOCK_COLUMN = korvanekit::TREND_CLOCK_COLUMN;

namespace {

// Twice the longest line, so a refill always moves less than it reads. A
// buffer starts smaller and grows to it only for long lines.
const std::size_t BUFFER_SIZE = 2 * TrendReader::MAX_LINE + 1;
// Starting size for a reader of the whole file; Lines and BackLines double it when one unfinished
// line fills it, up to BUFFER_SIZE.
const std::size_t MAIN_BUFFER = 256 * 1024;
// One a merged group: a file of many points stays within a few MiB.
const std::size_t GROUP_BUFFER = 64 * 1024;

// Shared by both line readers. The text states the limit in words, so it has to change together
// with MAX_LINE.
[[noreturn]] void refuseLine(const std::string& name, long long line) {
    throw korvanekit::InputError(name + ":" + std::to_string(line) + ":1: the line is longer than 1 MiB");
}

// Reads count bytes at offset (-1: where the descriptor stands, so a pipe
// reads too), or fewer at the end of the file.
std::size_t readAt(int fd, const std::string& name, char* to, std::size_t count, long long offset) {
    std::size_t got = 0;
    // One call may return fewer bytes than asked, as a pipe does, so it loops until count is
    // reached. A result below count therefore means the end of the file, which the callers rely
    // on.
    while (got < count) {
        // pread leaves the descriptor's position alone, so the merge's many cursors can share one
        // descriptor; read moves it and needs no seekable file.
        const ssize_t n = offset < 0 ? ::read(fd, to + got, count - got)
                                     : ::pread(fd, to + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0) {
            // A signal interrupted the call before any byte came; that is no failure, so it is
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            throw korvanekit::InputError(name + ": cannot read the file: " + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::string quoted(boost::string_view text) { return korvanekit::inQuotes(std::string_view(text.data(), text.size())); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Sets size only when it returns true. A failed fstat counts as not regular, so the callers refuse
// the file rather than seek in it.
bool isRegularFile(int fd, long long& size) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    size = static_cast<long long>(status.st_size);
    return true;
}

std::string delimiterName(char c) { return c == '\t' ? std::string("a tab") : "\"" + std::string(1, c) + "\""; }

// The delimiter as it is typed in the scenario: a tab becomes a backslash and a t, so the hint can
// be copied as it stands.
std::string delimiterKey(char c) { return c == '\t' ? std::string("\\t") : std::string(1, c); }

// How many lines are searched for the header that names the time column.
const long long HEADER_SEARCH_LINES = 1000;

} // namespace

// Hashes the characters and not the pointer, so a cell in a read buffer finds a key with the same
// text stored elsewhere.
std::size_t TrendReader::Hash::operator()(boost::string_view text) const {
    return boost::hash_range(text.begin(), text.end());
}

// The lines of [from, to) from the first on, each without its line end; empty
// lines are counted and skipped. to -1: the whole file, read in sequence.
class TrendReader::Lines {
public:
    // lineBefore is the number of the line that ends at from, so the first line given is
    // lineBefore + 1. Without a counter for empty lines they are skipped silently, which the merge
    // uses because the scan has counted them already.
    Lines(int descriptor, const std::string& fileName, long long from, long long to, long long lineBefore,
          std::size_t capacity, long long* emptyLines = nullptr)
        : fd(descriptor), name(fileName), buffer(capacity), bufferOffset(from), limit(to), number(lineBefore),
          empties(emptyLines) {}

    // Gives a view into the buffer, valid until the next call, which may move or reallocate the
    // bytes. Each turn either takes a complete line from [begin, end) or refills behind the unread
    // rest and looks again.
    bool next(boost::string_view& line) {
        for (;;) {
            const char* from = buffer.data() + begin;
            const char* newline = static_cast<const char*>(std::memchr(from, '\n', end - begin));
            // A rest without a line end is a line only once the end is known; before that, more of
            // it may still come.
            if (newline || (atEof && begin < end)) {
                std::size_t length = newline ? static_cast<std::size_t>(newline - from) : end - begin;
                offset = bufferOffset + static_cast<long long>(begin);
                // Steps over the line end as well, but an unterminated last line has none to step
                // over. position() then stands at the start of the following line.
                begin += newline ? length + 1 : length;
                ++number;
                if (length > MAX_LINE) {
                    refuseLine(name, number);
                }
                // With CRLF ends the CR is still the line's last byte here: "a,b\r\n" gives "a,b".
                // Only one is removed, and a line of CR alone then counts as empty.
                if (length > 0 && from[length - 1] == '\r') {
                    --length;
                }
                if (length == 0) {
                    if (empties) {
                        ++*empties;
                    }
                    continue; // empty lines are skipped
                }
                line = boost::string_view(from, length);
                return true;
            }
            if (atEof) {
                return false;
            }
            // The unread rest is already too long and its end is not in sight, so it is refused
            // before more is read. number + 1, because this line has not been counted yet.
            if (end - begin > MAX_LINE) {
                refuseLine(name, number + 1);
            }
            // Grows only when one unfinished line fills the whole buffer; otherwise the move below
            // makes room. Without this, want would be 0, the read would give nothing, and the line
            // would be cut as if the file ended there.
            if (begin == 0 && end == buffer.size()) {
                buffer.resize(std::min(2 * buffer.size(), BUFFER_SIZE));
            }
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            // Keeps bufferOffset the file offset of buffer[0] after the move; at, lineOffset() and
            // position() are all derived from it, so it must be updated before begin is set to 0.
            bufferOffset += static_cast<long long>(begin);
            end -= begin;
            begin = 0;
            const long long at = bufferOffset + static_cast<long long>(end);
            std::size_t want = buffer.size() - end;
            // Stops the read exactly at the range's end: with limit 500 and at 480, at most 20
            // bytes are read. At the limit want is 0, which ends the range just as the end of the
            // file would.
            if (limit >= 0) {
                want = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(want), limit - at));
            }
            const std::size_t got = want == 0 ? 0 : readAt(fd, name, buffer.data() + end, want, limit < 0 ? -1 : at);
            end += got;
            // Only a read of nothing ends the input; a short one merely leads to another turn.
            if (got == 0) {
                atEof = true;
            }
        }
    }

    long long line() const { return number; } // of the line next() gave last
    long long lineOffset() const { return offset; } // its file offset
    long long position() const { return bufferOffset + static_cast<long long>(begin); } // past it

private:
    int fd;
    // Held by reference: the reader's display name must outlive this object.
    const std::string& name;
    std::vector<char> buffer;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEof = false;
    long long bufferOffset; // file offset of buffer[0]
    long long limit;
    long long offset = 0;
    long long number;
    long long* empties; // counted there, if given
};

// The lines of [from, to) from the last back to the first, numbered as
// counted forward; empty lines are skipped.
class TrendReader::BackLines {
public:
    // Reads [from, to) once forward only to count its lines, then sets the buffer up empty at its
    // far end for previous(). The cost is a second pass over the file, which gives each line its
    // forward number.
    BackLines(int descriptor, const std::string& fileName, long long from, long long to, long long lineBefore,
              std::size_t capacity, long long* emptyLines)
        : fd(descriptor), name(fileName), buffer(capacity), first(from), empties(emptyLines) {
        // Counted forward first: a refusal names the line as an editor shows it.
        std::vector<char> block(capacity);
        long long lines = 0;
        char last = '\n';
        for (long long at = from; at < to;) {
            const std::size_t got = readAt(fd, name, block.data(),
                                           static_cast<std::size_t>(std::min<long long>(capacity, to - at)), at);
            // The file ends before the size it was said to have, so the range is cut to what can
            // be read.
            if (got == 0) {
                to = at;
                break;
            }
            lines += std::count(block.data(), block.data() + got, '\n');
            last = block[got - 1];
            at += static_cast<long long>(got);
        }
        // A final line end ends the last line; none follows it.
        if (to > from && last == '\n') {
            // Leaves the last line end out of the range, else previous() would start with an empty
            // line that is not there. "a\nb\n" has 2 line ends and 2 lines, and to goes from 4 to
            // 3.
            --to;
        } else if (to > from) {
            // An unterminated last line has no line end to be counted by: "a\nb" has 1 line end
            // but 2 lines.
            ++lines;
        }
        done = to <= from;
        nextNumber = lineBefore + lines;
        // The buffer fills from its end towards its start, so the empty state is low and high both
        // at the end.
        low = high = buffer.size();
        // Chosen so that the buffer's end stands for to. It may be negative when the range is
        // shorter than the buffer; only bufferOffset + low, never below first, is used as a place
        // in the file.
        bufferOffset = to - static_cast<long long>(buffer.size());
    }

    // Takes the piece after the last line end in buffer[low, high), and when there is none, reads
    // the block in front of it and looks again. The view it gives is valid until the next call. On
    // a newest-first file the rows thus come in rising time, which the order check in parseRow()
    // relies on.
    bool previous(boost::string_view& line) {
        while (!done) {
            const char* base = buffer.data();
            const void* found = ::memrchr(base + low, '\n', high - low);
            // Nothing of the range lies before low, so what is left is its first line, although no
            // line end precedes it.
            const bool atFirst = bufferOffset + static_cast<long long>(low) <= first;
            if (found || atFirst) {
                const std::size_t from = found ? static_cast<std::size_t>(static_cast<const char*>(found) - base) + 1 : low;
                std::size_t length = high - from;
                number = nextNumber--;
                if (found) {
                    // Leaves the line end just found out of the unread part; it ended the line
                    // before, which comes next.
                    high = from - 1;
                } else {
                    done = true;
                }
                if (length > MAX_LINE) {
                    refuseLine(name, number);
                }
                if (length > 0 && base[from + length - 1] == '\r') {
                    --length;
                }
                if (length == 0) {
                    // The counter is required here, whereas Lines takes null for none.
                    ++*empties;
                    continue;
                }
                line = boost::string_view(base + from, length);
                return true;
            }
            const std::size_t kept = high - low;
            // No line end in more than MAX_LINE bytes. nextNumber is this line's number, as it is
            // lowered only when a line is given.
            if (kept > MAX_LINE) {
                refuseLine(name, nextNumber);
            }
            const long long keptAt = bufferOffset + static_cast<long long>(low);
            // One unfinished line fills the buffer, so a larger one takes it, again at its end.
            // kept is at most MAX_LINE here, so the new size is larger and room below is above 0.
            if (kept == buffer.size()) {
                std::vector<char> larger(std::min(2 * buffer.size(), BUFFER_SIZE));
                std::memcpy(larger.data() + larger.size() - kept, buffer.data() + low, kept);
                buffer.swap(larger);
            } else {
                std::memmove(buffer.data() + buffer.size() - kept, buffer.data() + low, kept);
            }
            const std::size_t room = buffer.size() - kept;
            // Never reads before first. With a buffer of 8, kept 3, keptAt 2 and first 0, room is
            // 5 but want is 2: the bytes land in buffer[3, 5), bufferOffset becomes -3 and low 3,
            // and -3 + 3 is first again.
            const std::size_t want = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(room), keptAt - first));
            // The constructor has read this range already, so fewer bytes now mean that the file
            // shrank in between.
            if (readAt(fd, name, buffer.data() + room - want, want, keptAt - static_cast<long long>(want)) != want) {
                throw korvanekit::InputError(name + ": cannot read the file: it changed while it was read");
            }
            bufferOffset = keptAt - static_cast<long long>(room);
            low = room - want;
            high = buffer.size();
        }
        return false;
    }

    long long line() const { return number; }

private:
    int fd;
    const std::string& name;
    std::vector<char> buffer;
    long long first;
    std::size_t low = 0; // buffer[low, high): read, not yet given as lines
    std::size_t high = 0;
    long long bufferOffset = 0; // file offset of buffer[0]
    bool done = false;
    // The number previous() gives its next line; it counts down from the last line's.
    long long nextNumber = 0;
    long long number = 0;
    long long* empties;
};

// Also runs when the constructor throws after the open, since the member is complete by then, so a
// refused header leaves no open descriptor.
TrendReader::Descriptor::~Descriptor() {
    if (fd >= 0) {
        ::close(fd);
    }
}

// Defined here, where Lines and BackLines are complete types, so that the members owning them can
// delete them.
TrendReader::~TrendReader() = default;

// Leaves the reader just past the header, with no data row read. start stays unset if the scenario
// gives none; readTime() or scanGroups() then fills it in, and nothing may use it before that.
TrendReader::TrendReader(const std::string& path, std::string display, const TrendColumns& columns,
                         const std::vector<std::string>& points, boost::optional<TrendTime> startTime)
    : displayName(std::move(display)), pointNames(points), dialect(columns.dialect), start(startTime) {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        throw korvanekit::InputError(displayName + ": cannot open the file: " + std::strerror(errno));
    }
    // Range 0 to -1 reads in sequence from the descriptor, so a file in time order may also be a
    // pipe. The other orders need offsets for reading rows.
    lines.reset(new Lines(file.fd, displayName, 0, -1, 0, MAIN_BUFFER, &lineCounts.empty));
    keepEmptyRows = columns.wide && columns.keepEmptyRows;
    asWritten = columns.asWritten;
    // The scan recognises a group by its point-name cell, which the wide layout does not have.
    if (dialect.order == TrendOrder::GROUPED && columns.wide) {
        throw korvanekit::InputError(displayName +
                                     ": a grouped file gives one point a row, in groups: it needs the long layout");
    }
    readHeader(columns, points);
}

// Throws on every call, with a message such as "trend.csv:7:3: ..."; code after a call to it
// counts on not being reached.
void TrendReader::fail(long long line, unsigned column, const std::string& problem) const {
    throw korvanekit::InputError(displayName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                     problem);
}

// Sets lineNumber at the end of the file too, so that readHeader() can point at the line after the
// last.
bool TrendReader::nextLine(boost::string_view& line) {
    if (!lines->next(line)) {
        lineNumber = lines->line();
        return false;
    }
    lineNumber = lines->line();
    return true;
}

// Moves currentLine and lineNumber to the next line that is a row, in the direction the file is
// read. isData() counts each line it passes, so a line must go through here only once.
bool TrendReader::nextDataLine() {
    if (backward) {
        while (backLines->previous(currentLine)) {
            lineNumber = backLines->line();
            if (isData(currentLine)) {
                return true;
            }
        }
        return false;
    }
    while (nextLine(currentLine)) {
        if (isData(currentLine)) {
            return true;
        }
    }
    return false;
}

void TrendReader::split(boost::string_view line, long long number) {
    if (!cells.split(line, dialect.delimiter)) {
        fail(number, cells.problemColumn(), cells.problem());
    }
}

// Finds the header line, then turns each column name the scenario uses into an index. Everything
// later works with these indexes, so a missing or ambiguous name is refused here, before any row
// is read.
void TrendReader::readHeader(const TrendColumns& columns, const std::vector<std::string>& points) {
    boost::string_view line;
    // Empty means the first column of a wide file, whatever its name; the search for the header
    // then has nothing to look for and takes the first line that qualifies.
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
        // A UTF-8 byte order mark would otherwise become part of the first column's name, and the
        // name would not be found.
        if (first && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        // Excel's "sep=X" line names the delimiter and is no part of the table.
        if (first && line.size() == 5 && line.substr(0, 4) == "sep=") {
            // Only a delimiter the scenario sets itself can conflict with the sep= line; a default
            // one gives way to it.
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
        // A whole cell must equal the name, so a title line that merely contains the word does not
        // pass for the header.
        if (std::find(cells.all().begin(), cells.all().end(), boost::string_view(timeName)) != cells.all().end()) {
            break;
        }
        if (lineNumber >= dialect.skipLines + HEADER_SEARCH_LINES) {
            fail(lineNumber, 1,
                 "none of the first " + std::to_string(HEADER_SEARCH_LINES) + " lines names the time column " +
                     quoted(timeName) + headerHint(line, timeName));
        }
    }
    headerLine = lineNumber;
    // A copy, because line points into the read buffer. isData() compares rows with it to drop
    // repeated headers.
    headerText.assign(line.data(), line.size());
    split(line, headerLine);
    columnCount = cells.size();
    lineCounts.headerLine = headerLine;
    lineCounts.empty = 0; // those before the header are lines before it
    // Unused columns may be unnamed or share a name; a name the scenario uses must be one column's.
    std::unordered_map<boost::string_view, std::size_t, Hash> columnOf;
    std::unordered_map<boost::string_view, std::size_t, Hash> secondOf;
    std::vector<std::string> names;
    for (std::size_t c = 0; c < columnCount; ++c) {
        names.emplace_back(cells.text(c).data(), cells.text(c).size());
    }
    // The maps below hold views into names, so names is complete before the first view is taken
    // and must not change after that.
    headerNames = names;
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (names[c].empty()) {
            continue;
        }
        // emplace keeps the first column of a name, and a repeat goes to secondOf. "time,a,a"
        // gives a at index 1 and its repeat at 2, which is an error only if find() is asked for a.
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
            fail(headerLine, cells.column(twice->second),
                 "the column " + quoted(name) + " appears twice in the header (first as column " +
                     std::to_string(it->second + 1) + ")");
        }
        return static_cast<long long>(it->second);
    };
    // The keys view the member pointNames and not the parameter points, so they last as long as
    // the reader; pointNames must not be altered after this.
    for (std::size_t p = 0; p < points.size(); ++p) {
        pointIndex.emplace(boost::string_view(pointNames[p]), p);
    }
    if (!columns.date.empty()) {
        dateColumn = find(columns.date, "the dates");
    }
    if (columns.wide) {
        timeColumn = columns.time.empty() ? 0 : find(columns.time, "the time");
        // Looked up directly because the column is optional and find() would refuse its absence.
        // Once it is there, find() still serves to refuse a second one.
        auto clock = columnOf.find(boost::string_view(CLOCK_COLUMN));
        if (clock != columnOf.end()) {
            clockColumn = find(CLOCK_COLUMN, "the clock");
            if (start) {
                fail(headerLine, cells.column(clock->second),
                     std::string("a recording with a ") + CLOCK_COLUMN +
                         " column starts at its first row, so the scenario cannot give it a \"start\"");
            }
            if (dialect.order != TrendOrder::TIME) {
                fail(headerLine, cells.column(clock->second),
                     std::string("a recording with a ") + CLOCK_COLUMN +
                         " column gives its cycles in time order, so its \"order\" cannot be \"" +
                         orderName(dialect.order) + "\"");
            }
            if (clockColumn == timeColumn) {
                fail(
                    headerLine, cells.column(clock->second),
                    std::string("the column ") + CLOCK_COLUMN + " holds clock readings, not the rows' times");
            }
        }
        // Maps each column to its point, or -1 for none. collectCells() takes a non-empty
        // columnPoint as the sign of the wide layout, so the long branch must leave it empty.
        columnPoint.assign(columnCount, -1);
        for (std::size_t p = 0; p < points.size(); ++p) {
            if (points[p] == CLOCK_COLUMN) {
                fail(headerLine, 1,
                     std::string("the column ") + CLOCK_COLUMN +
                         " holds clock readings and cannot be mapped as a point");
            }
            long long c = find(points[p], columns.pointsAre.c_str());
            if (c == timeColumn) {
                fail(headerLine, cells.column(c),
                     "the column " + quoted(points[p]) +
                         " is the time column and cannot be mapped as a point");
            }
            columnPoint[c] = static_cast<long long>(p);
        }
    } else {
        timeColumn = find(columns.time.empty() ? std::string("time") : columns.time, "the time");
        pointColumn = find(columns.point, "the point names");
        valueColumn = find(columns.value, "the values");
        // One name given for two roles would pass find() each time, so the indexes are compared as
        // well.
        if (pointColumn == timeColumn || valueColumn == timeColumn || valueColumn == pointColumn) {
            fail(headerLine, 1, "the time, point and value columns must be three different columns");
        }
    }
    statusColumnOf.assign(points.size(), -1);
    // statusColumns runs parallel to points but may be shorter; points beyond its end, or with an
    // empty name, have no status column.
    for (std::size_t p = 0; p < points.size() && p < columns.statusColumns.size(); ++p) {
        const std::string& name = columns.statusColumns[p];
        if (name.empty()) {
            continue;
        }
        // In the wide layout "next" means the column right of the point's own: with "time,a,s", a
        // is at 1 and its status at 2. In the long layout it is an ordinary column name.
        if (name == "next" && columns.wide) {
            const long long own = static_cast<long long>(
                std::find(columnPoint.begin(), columnPoint.end(), static_cast<long long>(p)) - columnPoint.begin());
            if (own + 1 >= static_cast<long long>(columnCount)) {
                fail(headerLine, cells.column(own), "the point " + quoted(points[p]) + " is the last column: no status column follows it");
            }
            statusColumnOf[p] = own + 1;
        } else {
            statusColumnOf[p] = find(name, "a point's status");
        }
        pointsWithStatus.push_back(p);
    }
    // LLONG_MIN stands for no value yet, so a point's first row does not match it.
    lastTimeOfPoint.assign(points.size(), LLONG_MIN);
    lastLineOfPoint.assign(points.size(), 0);
}

// Adds to an error the header as it was read and, where the line shows one, the likely cause. The
// checks run from encoding to line ends to delimiter, as an earlier cause spoils the whole line
// for the later ones.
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
    // ASCII text in UTF-16 has a zero byte in each character, so a NUL gives it away even without
    // a byte order mark.
    if (line.find('\0') != boost::string_view::npos || line.substr(0, 2) == "\xFF\xFE" ||
        line.substr(0, 2) == "\xFE\xFF") {
        return said + ": the file looks UTF-16 encoded; save it as UTF-8";
    }
    // The CR of a CRLF end is already taken off the line, so one still inside it did not stand
    // before the LF.
    if (line.find('\r') != boost::string_view::npos) {
        return said + ": its lines end in a lone CR, so the file reads as one line; save it with LF or CRLF line ends";
    }
    // Suggests another delimiter only if the wanted column name is in the line too; a comma in
    // some title alone is no evidence.
    for (char other : {',', ';', '\t', '|'}) {
        if (other != dialect.delimiter && line.find(other) != boost::string_view::npos &&
            line.find(boost::string_view(name)) != boost::string_view::npos) {
            return said + ": its columns look separated by " + delimiterName(other) + ", not " +
                   delimiterName(dialect.delimiter) + " (set \"delimiter\": \"" + delimiterKey(other) + "\")";
        }
    }
    return said;
}

// Strips a unit and brings the decimal mark to a point: with suffix "C" and decimal ',', "21,5 C"
// becomes "21,5" and then "21.5".
boost::string_view TrendReader::valueText(std::size_t cell) {
    boost::string_view text = cells.text(cell);
    for (const std::string& suffix : dialect.valueSuffixes) {
        // The suffix must leave something, so a cell that is only "C" stays a text. The first
        // match ends the search, so a longer suffix has to be listed before one it ends in: with
        // "W" first, "5 kW" would become "5 k".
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
        // Replaces each mark, so "1,234,5" becomes "1.234.5", is no number, and is returned as it
        // was written.
        std::replace(out.begin(), out.end(), dialect.decimal, '.');
        // Only a number takes the point: a text keeps its commas.
        if (isTrendNumber(out)) {
            return boost::string_view(out);
        }
    }
    return text;
}

// Turns a time cell into milliseconds, resolves local times to UTC, and holds the file to one form
// of time. The first row read fixes that form and, unless the file is grouped or has a given
// start, the run's 0 s, whether or not the row's point is mapped.
long long TrendReader::readTime(boost::string_view text, unsigned column, Sequence& order) {
    if (text.empty()) {
        fail(lineNumber, column, "the row has no time");
    }
    TrendTime time;
    std::string why;
    bool local = false;
    // local is asked for only when the scenario names a zone; it reports that the text gave
    // wall-clock time, which still needs the zone's offset.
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
        // fail() throws, so this case does not run on into the next.
        case TrendZone::Local::GAP:
            fail(lineNumber, column,
                 quoted(text) + " does not exist in " + dialect.zone.name() +
                     ": the clocks skip it at the change to daylight-saving time");
        // Suppose clocks go back from 03:00 at +2 to 02:00 at +1, and the rows say 02:10, 02:50,
        // 02:10. The first two take the earlier instants, 00:10 and 00:50 UTC; for the third 00:10
        // would go back, so it takes the later, 01:10.
        case TrendZone::Local::FOLD:
            // The hour repeated in autumn: the second pass once the rows have gone past the first.
            time.ms = order.previousInstantMs == LLONG_MIN || earlier >= order.previousInstantMs ? earlier : later;
            break;
        case TrendZone::Local::UNIQUE:
            time.ms = earlier;
            break;
        }
    }
    // Kept per Sequence, so that in a grouped file one point's rows do not decide how another's
    // repeated hour is read.
    order.previousInstantMs = time.ms;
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
        // A grouped file's 0 s is its earliest row, known once every row is read.
        if (!start && dialect.order != TrendOrder::GROUPED) {
            start = time;
        }
    } else if (time.form != form) {
        fail(lineNumber, column,
             quoted(text) + " is " + (time.form == TrendTimeForm::SECONDS ? "seconds" : "a timestamp") +
                 " but the file's first row gives " +
                 (form == TrendTimeForm::SECONDS ? "seconds" : "timestamps") + "; one file uses one form");
    }
    return time.ms;
}

// Compares with the point's last time only, which is enough where rows come in time order, since
// equal times are then neighbours. The times of one pass must share one base, be it instants or
// times from the start.
void TrendReader::checkSecondValue(std::size_t point, long long timeMs, unsigned column) {
    if (lastTimeOfPoint[point] == timeMs) {
        fail(lineNumber, column,
             "a second value for the point " + quoted(pointNames[point]) +
                 " at one time (the first is on line " + std::to_string(lastLineOfPoint[point]) + ")");
    }
    lastTimeOfPoint[point] = timeMs;
    lastLineOfPoint[point] = lineNumber;
}

void TrendReader::splitRow() {
    split(currentLine, lineNumber);
    // Some exports leave out trailing empty cells. The added cells get the column just past the
    // line's end, so an error about one points there.
    if (cells.size() < columnCount && dialect.padShortRows) {
        cells.padTo(columnCount, static_cast<unsigned>(currentLine.size() + 1));
    }
    if (cells.size() != columnCount) {
        // Points at the first cell too many, or at the line's end when cells are missing.
        unsigned column = cells.size() > columnCount ? cells.column(columnCount)
                                                     : static_cast<unsigned>(currentLine.size() + 1);
        fail(lineNumber, column,
             "the row has " + std::to_string(cells.size()) + " cells but the header names " +
                 std::to_string(columnCount) + " columns");
    }
}

long long TrendReader::rowTime(Sequence& order, unsigned& timeAt, boost::string_view& timeText) {
    timeAt = cells.column(timeColumn);
    timeText = cells.text(timeColumn);
    // Date and time cells are joined by one space and parsed as one text. The joined text lives in
    // a member, so timeText stays usable after the return, but only until the next row's time is
    // read.
    if (dateColumn >= 0) {
        dateTime.assign(cells.text(dateColumn).data(), cells.text(dateColumn).size());
        dateTime += ' ';
        dateTime.append(timeText.data(), timeText.size());
        timeText = boost::string_view(dateTime);
    }
    return readTime(timeText, timeAt, order);
}

// Fills row from currentLine and returns whether next() should give it out. Rows that map to
// nothing are still parsed in full, so a bad time or order is refused in them too.
bool TrendReader::parseRow(TrendRow& row) {
    row.line = lineNumber;
    row.cells.clear();
    unsigned timeAt = 0;
    boost::string_view timeText;
    splitRow();
    const long long instant = rowTime(sequence, timeAt, timeText);
    // Must come after rowTime(): on the first row it is the call that sets start.
    const long long timeMs = instant - start->ms;
    if (clockColumn >= 0) {
        boost::string_view clockText = cells.text(clockColumn);
        const unsigned clockAt = cells.column(clockColumn);
        if (clockText.empty()) {
            fail(lineNumber, clockAt, std::string("the row has no ") + CLOCK_COLUMN + " reading");
        }
        long long ns = 0;
        std::string why;
        if (!parseClockSeconds(clockText, ns, why)) {
            fail(lineNumber, clockAt, quoted(clockText) + " is not a clock reading: " + why);
        }
        // The first reading becomes 0 and each later one must be larger, equal ones being refused,
        // because two cycles cannot share an instant.
        if (!haveRow) {
            firstClockNs = ns;
        } else if (ns <= previousClockNs) {
            fail(lineNumber, clockAt,
                 "the clock reading " + std::string(clockText.data(), clockText.size()) +
                     " does not come after the row before it; each row is a cycle, later than the last");
        }
        previousClockNs = ns;
        row.clockNs = ns - firstClockNs;
        // With a clock the row's time comes from the clock, not the time column, and is cut to
        // whole milliseconds: 1,999,999 ns gives 1 ms.
        row.timeMs = row.clockNs / 1000000;
    } else {
        // Equal times pass, as different points may share one; only going back is refused, unless
        // the rows are to be taken as written.
        if (sequence.have && instant < sequence.previousMs && !asWritten) {
            if (backward) {
                fail(lineNumber, timeAt,
                     "the row's time " + std::string(timeText.data(), timeText.size()) +
                         " is earlier than the row after it (" + sequence.previousText +
                         "); the file is read as newest first (\"order\": \"newest-first\"): each row is later "
                         "than the one after it");
            }
            fail(lineNumber, timeAt,
                 "the row's time " + std::string(timeText.data(), timeText.size()) +
                     " is earlier than the row before it (" + sequence.previousText + ")");
        }
        row.timeMs = timeMs;
    }
    haveRow = true;
    sequence.have = true;
    sequence.previousMs = instant;
    // Copied, since timeText points into a buffer the next row overwrites.
    sequence.previousText.assign(timeText.data(), timeText.size());
    return collectCells(row, timeMs);
}

// Adds the mapped points' cells to the row and tells whether the row counts. timeMs serves only
// the check for a second value.
bool TrendReader::collectCells(TrendRow& row, long long timeMs) {
    if (columnPoint.empty()) {
        auto it = pointIndex.find(cells.text(pointColumn));
        if (it == pointIndex.end()) {
            return clockColumn >= 0;
        }
        // A long row exists to give one value, so an empty one is an error, whereas in the wide
        // layout it only means that the point has nothing at that time.
        if (cells.text(valueColumn).empty()) {
            fail(lineNumber, cells.column(valueColumn), "the row has no value");
        }
        checkSecondValue(it->second, timeMs, cells.column(valueColumn));
        const long long status = statusColumnOf[it->second];
        // In the long layout the status cell goes ahead of its value; wide rows list the status
        // cells after all the values.
        if (status >= 0 && !cells.text(status).empty()) {
            row.cells.push_back(TrendCell{it->second, cells.column(status), cells.text(status), true});
        }
        row.cells.push_back(
            TrendCell{it->second, cells.column(valueColumn), valueText(static_cast<std::size_t>(valueColumn))});
        return true;
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
        const long long p = columnPoint[c];
        if (p < 0 || cells.text(c).empty()) {
            continue;
        }
        // Rows with a clock are cycles, and several may carry the same time in the time column, so
        // an equal time there is no second value.
        if (clockColumn < 0) {
            checkSecondValue(static_cast<std::size_t>(p), timeMs, cells.column(c));
        }
        row.cells.push_back(TrendCell{static_cast<std::size_t>(p), cells.column(c), valueText(c)});
    }
    for (std::size_t p : pointsWithStatus) {
        const std::size_t status = static_cast<std::size_t>(statusColumnOf[p]);
        if (!cells.text(status).empty()) {
            row.cells.push_back(TrendCell{p, cells.column(status), cells.text(status), true});
        }
    }
    // With a clock even a row without cells is given out, because it still stands for a cycle.
    return !row.cells.empty() || clockColumn >= 0 || keepEmptyRows;
}

// The same test as isData() without the counters, for the merge, which reads lines the scan has
// counted. The two must stay alike, or the merge would treat lines as rows that the scan passed
// over. line[0] needs a non-empty line, which the line readers see to.
bool TrendReader::isDataUncounted(boost::string_view line) const {
    return !(dialect.annotation != '\0' && line[0] == dialect.annotation) && line != boost::string_view(headerText);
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

// Gives the next row with something to use, or false at the end. Backward reading begins with the
// first call, here or in extent(), whichever comes first.
bool TrendReader::next(TrendRow& row) {
    if (dialect.order == TrendOrder::GROUPED) {
        return nextMerged(row);
    }
    if (dialect.order == TrendOrder::NEWEST_FIRST && !backward) {
        startBackward();
    }
    while (nextDataLine()) {
        if (parseRow(row)) {
            return true;
        }
        ++lineCounts.unmapped;
    }
    return false;
}

// Spots seconds read as a finer unit: rows at 0, 60 and 120 counted as milliseconds span only 120
// ms. Fewer than 3 rows may really lie that close together, so they pass.
void TrendReader::checkUnit(long long mappedRows, long long firstLine, unsigned firstColumn, long long spanMs) const {
    if (dialect.unit != TrendTimeUnit::SECONDS && mappedRows >= 3 && spanMs < 1000) {
        fail(firstLine, firstColumn,
             "all " + std::to_string(mappedRows) + " rows fall within one second; if the file counts seconds, set "
             "the trend's \"unit\": \"s\" (it is \"" + unitName(dialect.unit) + "\")");
    }
}

// Uses up the lines next() would give, except in a grouped file, where the scan leaves the rows
// for the merge to read again.
TrendExtent TrendReader::extent() {
    if (dialect.order == TrendOrder::GROUPED) {
        scanGroups();
        return scannedExtent;
    }
    if (dialect.order == TrendOrder::NEWEST_FIRST && !backward) {
        startBackward();
    }
    // Every row is read: the run's length is the mapped points' last time, and
    // a file out of order is refused before the run rather than in it.
    TrendExtent result;
    TrendRow row;
    long long mappedRows = 0;
    long long firstLine = 0;
    unsigned firstColumn = 1;
    while (nextDataLine()) {
        if (!parseRow(row)) {
            ++lineCounts.unmapped;
        }
        // Counts each row, mapped or not. firstClockNs is known once the first row has been
        // parsed.
        if (++result.rows == 1) {
            result.firstClockNs = firstClockNs;
        }
        if (clockColumn >= 0) {
            // Each row a cycle: the cycles' times are the rows', checked in order.
            result.clockedMs.push_back(row.timeMs);
            result.lastTimeMs = row.timeMs;
            continue;
        }
        // Only rows with a mapped cell stretch the span, so rows kept although empty do not
        // lengthen the run.
        if (!row.cells.empty()) {
            if (mappedRows++ == 0) {
                result.firstTimeMs = row.timeMs;
                firstLine = row.line;
                firstColumn = cells.column(timeColumn);
            }
            result.lastTimeMs = row.timeMs;
        }
    }
    checkUnit(mappedRows, firstLine, firstColumn, result.lastTimeMs - result.firstTimeMs);
    return result;
}

void TrendReader::startBackward() {
    long long size = 0;
    if (!isRegularFile(file.fd, size)) {
        throw korvanekit::InputError(displayName +
                                     ": a newest-first file is read from its end, so it must be a regular file");
    }
    // The header was the last line taken from lines, so position() and line() give the place and
    // number just before the data, even though its buffer has read further. Both are needed before
    // lines is released.
    backLines.reset(
        new BackLines(file.fd, displayName, lines->position(), size, lines->line(), MAIN_BUFFER, &lineCounts.empty));
    lines.reset();
    backward = true;
}

// Reads the whole file once to find each mapped point's byte range, check its order and settle the
// start. The scanned flag lets extent() and nextMerged() both call it in either order.
void TrendReader::scanGroups() {
    if (scanned) {
        return;
    }
    scanned = true;
    std::vector<long long> groupOf(pointNames.size(), -1);
    std::string groupPoint;
    bool inGroup = false;
    long long mapped = -1; // the point of the group being read, or -1
    long long earliest = LLONG_MAX;
    long long firstMapped = LLONG_MAX;
    long long lastMapped = LLONG_MIN;
    long long mappedRows = 0;
    long long firstLine = 0;
    unsigned firstColumn = 1;
    Sequence order;
    while (nextDataLine()) {
        unsigned timeAt = 0;
        boost::string_view timeText;
        splitRow();
        const boost::string_view point = cells.text(pointColumn);
        // inGroup is needed because an empty point name would equal the empty groupPoint before
        // the first row.
        if (!inGroup || point != boost::string_view(groupPoint)) {
            inGroup = true;
            groupPoint.assign(point.data(), point.size());
            // Each group starts its own order: the next point's rows may begin earlier than the
            // last one's ended.
            order = Sequence();
            auto it = pointIndex.find(point);
            mapped = it == pointIndex.end() ? -1 : static_cast<long long>(it->second);
            if (mapped >= 0) {
                // A mapped point has room for one range only, so a second group of it is refused;
                // unmapped points may come back.
                const long long other = groupOf[it->second];
                if (other >= 0) {
                    const Group& was = groups[static_cast<std::size_t>(other)];
                    fail(lineNumber, cells.column(pointColumn),
                         "the point " + quoted(point) + " has rows here and from line " +
                             std::to_string(was.lineBefore + 1) +
                             "; a grouped file (\"order\": \"grouped\") holds each point's rows together (for a "
                             "file in time order, set \"order\": \"time\")");
                }
                groupOf[it->second] = static_cast<long long>(groups.size());
                // The range starts at this row's line, and lineNumber - 1 lets the group's reader
                // number that line correctly. The end, 0 for now, is moved on by each row of the
                // group.
                groups.push_back(Group{it->second, lines->lineOffset(), 0, lineNumber - 1});
            }
        }
        const long long instant = rowTime(order, timeAt, timeText);
        if (order.have && instant < order.previousMs) {
            fail(lineNumber, timeAt, groupOrderProblem(timeText, order.previousText, point));
        }
        order.have = true;
        order.previousMs = instant;
        order.previousText.assign(timeText.data(), timeText.size());
        ++scannedExtent.rows;
        // Taken before unmapped rows are passed over, so they too can set the file's 0 s.
        earliest = std::min(earliest, instant);
        if (mapped < 0) {
            ++lineCounts.unmapped;
            continue;
        }
        // A mapped row counts as read when the merge hands it out.
        --lineCounts.rows;
        if (cells.text(valueColumn).empty()) {
            fail(lineNumber, cells.column(valueColumn), "the row has no value");
        }
        checkSecondValue(static_cast<std::size_t>(mapped), instant, cells.column(valueColumn));
        groups.back().to = lines->position();
        // Compares with firstMapped before it is updated below, so that firstLine names the row
        // with the earliest mapped time, which may be in a later group.
        if (mappedRows++ == 0 || instant < firstMapped) {
            firstLine = lineNumber;
            firstColumn = timeAt;
        }
        firstMapped = std::min(firstMapped, instant);
        lastMapped = std::max(lastMapped, instant);
    }
    // If one group begins at 100 ms and another at 40 ms, the start is 40 and the first group's
    // rows begin at 60. A start given by the scenario is kept.
    if (!start && earliest != LLONG_MAX) {
        start = TrendTime{form, earliest};
    }
    if (mappedRows > 0) {
        scannedExtent.firstTimeMs = firstMapped - start->ms;
        scannedExtent.lastTimeMs = lastMapped - start->ms;
    }
    checkUnit(mappedRows, firstLine, firstColumn, mappedRows > 0 ? lastMapped - firstMapped : 0);
    // The merge puts the same rows through checkSecondValue() again, with times from the start
    // instead of instants, so the scan's last times must not remain.
    lastTimeOfPoint.assign(pointNames.size(), LLONG_MIN);
    lines.reset();
}

std::string TrendReader::groupOrderProblem(boost::string_view time, const std::string& before,
                                           boost::string_view point) {
    return "the row's time " + std::string(time.data(), time.size()) + " is earlier than the row before it (" +
           before + "), of the same point " + quoted(point) + "; each point's rows stand in time order";
}

// Merges the groups by time. heads holds at most one entry a group, its next row's time and the
// group's index; the group given last is advanced on the following call.
bool TrendReader::nextMerged(TrendRow& row) {
    if (!merging) {
        scanGroups();
        long long size = 0;
        // Without a mapped group nothing is read again, so then the file may be of any kind.
        if (!groups.empty() && !isRegularFile(file.fd, size)) {
            throw korvanekit::InputError(displayName + ": a grouped file is read at each group's place, so it must "
                                                       "be a regular file");
        }
        merging = true;
        // Sized once before any cursor is filled, with one cursor for each group at the same
        // index.
        cursors.resize(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            cursors[g].lines.reset(
                new Lines(file.fd, displayName, groups[g].from, groups[g].to, groups[g].lineBefore, GROUP_BUFFER));
            advance(g);
        }
    } else if (emitted >= 0) {
        // Only now: the row given last points into its group's buffer.
        advance(static_cast<std::size_t>(emitted));
    }
    emitted = -1;
    if (heads.empty()) {
        return false;
    }
    // Equal times come in the file's order of their groups.
    std::pop_heap(heads.begin(), heads.end(), std::greater<std::pair<long long, std::size_t>>());
    const std::size_t g = heads.back().second;
    heads.pop_back();
    emitted = static_cast<long long>(g);
    Cursor& cursor = cursors[g];
    // Advancing another group has overwritten these, and both the cells and any error position
    // depend on them.
    currentLine = cursor.line;
    lineNumber = cursor.lineNumber;
    // The cells still hold its row when no other group was read since.
    if (cellsOf != static_cast<long long>(g)) {
        splitRow();
        cellsOf = static_cast<long long>(g);
    }
    row.line = lineNumber;
    row.cells.clear();
    row.timeMs = cursor.timeMs;
    collectCells(row, cursor.timeMs);
    ++lineCounts.rows;
    return true;
}

// Puts the group's next row into heads, or nothing when its range is used up, which drops the
// group from the merge. It leaves the row split in cells and records that in cellsOf.
void TrendReader::advance(std::size_t g) {
    Cursor& cursor = cursors[g];
    boost::string_view line;
    while (cursor.lines && cursor.lines->next(line)) {
        if (!isDataUncounted(line)) {
            continue;
        }
        cursor.line = line;
        cursor.lineNumber = cursor.lines->line();
        currentLine = line;
        lineNumber = cursor.lineNumber;
        unsigned timeAt = 0;
        boost::string_view timeText;
        splitRow();
        cellsOf = static_cast<long long>(g);
        // The cursor's own Sequence starts empty, as the scan's did for this group, so a repeated
        // autumn hour resolves to the same instants in both passes.
        cursor.timeMs = rowTime(cursor.sequence, timeAt, timeText) - start->ms;
        heads.emplace_back(cursor.timeMs, g);
        std::push_heap(heads.begin(), heads.end(), std::greater<std::pair<long long, std::size_t>>());
        return;
    }
    cursor.lines.reset(); // its buffer freed as soon as its group ends
}

} // namespace korvanesim
