// The trend reader on arbitrary file contents, wide and long, in the
// canonical dialect and in one that departs from it everywhere, and in the
// orders tools write (grouped and merged, newest first): it either yields
// rows in time order with cells of the points it was given, or
// refuses with an InputError naming file:line:column; the extent it finds
// agrees with the rows read.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "simulator/load/TrendPoint.h"
#include "simulator/load/TrendReader.h"
#include "simulator/load/TrendZone.h"
#include "hostkit/InputError.h"

namespace {

const char* const FILE_NAME = "fuzz-trend.csv";

// "<file>:<line>:<column>: " with both numbers from 1.
bool located(const std::string& message) {
    // Here at is the index of the colon before the next number. For "fuzz-trend.csv:12:3: why" it
    // goes from 14 to 17 to 19, where the closing ": " must stand.
    std::size_t at = std::string(FILE_NAME).size();
    if (!korvanefuzz::startsWith(message, FILE_NAME) || message.compare(at, 1, ":") != 0) {
        return false;
    }
    for (int number = 0; number < 2; ++number) {
        std::size_t digits = message.find_first_not_of("0123456789", at + 1);
        // The npos test comes first because it guards message[digits]. The others refuse a missing
        // number, a leading zero, which also rules out 0 itself, and a number not followed by a
        // colon.
        if (digits == std::string::npos || digits == at + 1 || message[at + 1] == '0' ||
            message[digits] != ':') {
            return false;
        }
        at = digits;
    }
    return message.compare(at, 2, ": ") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps fuzzing processes that run side by side from overwriting each other's
    // file; within one process each input replaces the last.
    const std::string path = "/tmp/korvane-fuzz-trend-" + std::to_string(::getpid()) + ".csv";
    const std::vector<std::string> points = {"a", "b"};
    korvanesim::TrendPoint tenths("a", "v", zobase::T_INT, zobase::Variant(-500), zobase::Variant(500));
    tenths.setScale(10, 0);
    {
        // The reader opens the file by path, so the bytes must be written and closed before it
        // starts. The result of fclose is checked because buffered data may fail to reach the disk
        // only then.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        FUZZ_CHECK(file != nullptr && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
                   "cannot write the input to " + path);
    }
    korvanesim::TrendDialect exported;
    exported.delimiter = ';';
    exported.decimal = ',';
    exported.skipLines = 1;
    exported.findHeader = true;
    exported.annotation = '#';
    exported.unit = korvanesim::TrendTimeUnit::MILLISECONDS;
    exported.valueSuffixes = {"%", "C"};
    // Local times by a pattern: the zone's folds and gaps, and abbreviations.
    korvanesim::TrendDialect local;
    local.timePattern = "%d.%b.%y %I:%M:%S%p %Z";
    local.zones = {{"CET", 60}};
    // The zone is static so that the lookup is done once; later calls find it known and skip it.
    static korvanesim::TrendZone berlin;
    std::string why;
    FUZZ_CHECK(berlin.known() || korvanesim::TrendZone::find("Europe/Berlin", berlin, why), why);
    korvanesim::TrendDialect zoned;
    zoned.timePattern = "%Y-%m-%d %H:%M";
    zoned.zone = berlin;
    // Forms 0 and 1 use the default dialect, 2 and 3 exported, 4 and 5 local, 6 and 7 zoned, with
    // the even form of each pair wide. Form 8 is long and grouped, 9 is wide and newest first, and
    // 10 is long and newest first.
    for (int form = 0; form < 11; ++form) {
        const bool wide = form < 8 ? form % 2 == 0 : form == 9;
        korvanesim::TrendColumns columns;
        columns.wide = wide;
        if (form >= 2 && form < 8) {
            columns.dialect = form < 4 ? exported : form < 6 ? local : zoned;
            columns.time = "time";
        }
        const korvanesim::TrendOrder order = form < 8 ? korvanesim::TrendOrder::TIME
                                             : form == 8 ? korvanesim::TrendOrder::GROUPED
                                                         : korvanesim::TrendOrder::NEWEST_FIRST;
        // The order must be set after the dialect is chosen, because the assignment above replaces
        // the dialect as a whole.
        columns.dialect.order = order;
        columns.dialect.padShortRows = form == 8;
        long long rows = 0;
        bool refused = false;
        try {
            korvanesim::TrendReader reader(path, FILE_NAME, columns, points, boost::none);
            korvanesim::TrendRow row;
            long long line = order == korvanesim::TrendOrder::NEWEST_FIRST ? LLONG_MAX : 1;
            long long timeMs = 0;
            korvanesim::CellReading reading;
            std::string why;
            while (reader.next(row)) {
                FUZZ_CHECK(order == korvanesim::TrendOrder::GROUPED ? row.line > 1
                           : order == korvanesim::TrendOrder::TIME ? row.line > line : row.line < line,
                           "lines do not come in the file's order");
                // The first row has nothing before it to compare with, and a reader with a clock
                // is exempt from this check.
                FUZZ_CHECK(rows == 0 || reader.hasClock() || row.timeMs >= timeMs, "rows out of time order");
                for (const korvanesim::TrendCell& cell : row.cells) {
                    FUZZ_CHECK(cell.point < points.size() && cell.column >= 1, "a cell of no point");
                    FUZZ_CHECK(!cell.text.empty(), "an empty cell delivered");
                    // The result is ignored on purpose: the call is there to run the value
                    // conversion on arbitrary cell text.
                    tenths.read(cell.text, reading, why);
                }
                line = row.line;
                timeMs = row.timeMs;
                ++rows;
            }
        } catch (const korvanekit::InputError& error) {
            FUZZ_CHECK(located(error.what()), error.what());
            refused = true;
        }
        // The first reader has already consumed its rows, so the extent is asked of a fresh one.
        // It is built outside the try block: a file that was read without a refusal must not be
        // refused now.
        if (!refused) {
            korvanesim::TrendReader again(path, FILE_NAME, columns, points, boost::none);
            korvanesim::TrendExtent extent = again.extent();
            FUZZ_CHECK(extent.rows >= rows, "the extent counts fewer rows than were read");
        }
    }
    std::remove(path.c_str());
    return 0;
}
