// The trend reader on small files: what it reads, and each refusal with the
// line and column it names.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostkit/InputError.h"
#include "simulator/load/TrendReader.h"
#include "simulator/load/TrendTime.h"

namespace {

using korvanesim::TrendColumns;
using korvanesim::TrendReader;
using korvanesim::TrendRow;
using korvanesim::TrendTime;

struct Source {
    std::string text;
    bool wide = true;
    std::vector<std::string> points = {"a", "b"};
    const char* start = nullptr;
    korvanesim::TrendDialect dialect = {};
    std::string time = "";
    std::string date = "";
    std::vector<std::string> status = {};
};

std::string write(const std::string& text) {
    // ctest runs each test in a process of its own, all at once: the pid keeps their files apart.
    static int serial = 0;
    std::string path = ::testing::TempDir() + "trend-" + std::to_string(::getpid()) + "-" +
                       std::to_string(++serial) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TrendColumns columnsOf(const Source& s) {
    TrendColumns columns;
    columns.wide = s.wide;
    columns.dialect = s.dialect;
    columns.time = s.time;
    columns.date = s.date;
    columns.statusColumns = s.status;
    return columns;
}

boost::optional<TrendTime> startOf(const Source& s) {
    if (!s.start) {
        return boost::none;
    }
    TrendTime time;
    std::string why;
    // A start that does not parse marks the test as failed with the reason, but does not stop it,
    // since EXPECT lets the function go on to return a value.
    EXPECT_TRUE(korvanesim::parseTrendTime(s.start, time, why)) << why;
    return time;
}

// Every row as "line@ms: point=text ..." (with clock: "line@ms/ns: ..."), or the refusal.
std::string readAll(const Source& s) {
    const std::string path = write(s.text);
    std::string out;
    try {
        TrendReader reader(path, "t.csv", columnsOf(s), s.points, startOf(s));
        TrendRow row;
        while (reader.next(row)) {
            out += std::to_string(row.line) + "@" + std::to_string(row.timeMs);
            if (reader.hasClock()) {
                out += "/" + std::to_string(row.clockNs);
            }
            out += ":";
            for (const auto& cell : row.cells) {
                out += " " + s.points[cell.point] + (cell.status ? "!" : "=") + std::string(cell.text.data(), cell.text.size()) +
                       "#" + std::to_string(cell.column);
            }
            out += "\n";
        }
    } catch (const korvanekit::InputError& error) {
        out += error.what();
    }
    std::remove(path.c_str());
    return out;
}

TEST(TrendReaderTest, ReadsWideAndLongFilesInBothTimeForms) {
    const struct {
        Source source;
        const char* rows;
    } cases[] = {
        // Seconds; an empty cell gives nothing, unmapped columns are skipped.
        {{"time,a,x,b\n0,21.5,9,3\n1.25,,9,4\n2,22,,\n"},
         "2@0: a=21.5#3 b=3#10\n3@1250: b=4#9\n4@2000: a=22#3\n"},
        // Timestamps with offsets: the same instant in two offsets is one second apart from the next.
        {{"time,a,b\n2026-03-29T01:59:59Z,1,\n2026-03-29T04:00:00+02:00,2,\n2026-03-29 "
          "02:00:01.9999+00:00,3,\n"},
         "2@0: a=1#22\n3@1000: a=2#27\n4@2999: a=3#32\n"},
        // A start before the first row, and one after it (rows before it come out before 0 s).
        {{"time,a,b\n10,1,\n12,2,\n", true, {"a", "b"}, "11"}, "2@-1000: a=1#4\n3@1000: a=2#4\n"},
        // Byte order mark, CRLF, blank lines, spaces, quotes with commas and "".
        {{"\xEF\xBB\xBFtime, a ,\"b\"\r\n\r\n0 , \"x,\"\"y\"\"\" ,  7 \r\n\n"}, "3@0: a=x,\"y\"#5 b=7#18\n"},
        // Quoted cells one after another, each unquoted in a place of its own.
        {{"\"time\",\"a\"\"\",\"b\"\"\"\n\"0\",\"1\"\"\",\"2\"\"\"\n", true, {"a\"", "b\""}},
         "2@0: a\"=1\"#5 b\"=2\"#11\n"},
        // Long: rows of points not mapped are skipped; two points at one time are two rows.
        {{"point,time,value\na,0,1\nz,0,5\nb,0,2\na,3,unavailable\n", false},
         "2@0: a=1#5\n4@0: b=2#5\n5@3000: a=unavailable#5\n"},
        // A clock column: every row is a cycle, its time the clock's.
        {{"time,clock_s,a,b\n2026-01-01T00:00:00Z,5000.250000001,1,\n2026-01-01T00:00:01Z,5001.2505,,\n"},
         "2@0/0: a=1#37\n3@1000/1000499999:\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readAll(c.source), c.rows) << c.source.text;
    }
}

korvanesim::TrendDialect dialectOf(char delimiter, char decimal = '.', long long skip = 0, bool find = false,
                                   char annotation = '\0',
                                   korvanesim::TrendTimeUnit unit = korvanesim::TrendTimeUnit::SECONDS,
                                   std::vector<std::string> suffixes = {}) {
    korvanesim::TrendDialect d;
    d.delimiter = delimiter;
    d.delimiterGiven = delimiter != ',';
    d.decimal = decimal;
    d.skipLines = skip;
    d.findHeader = find;
    d.annotation = annotation;
    d.unit = unit;
    d.valueSuffixes = std::move(suffixes);
    return d;
}

korvanesim::TrendDialect ordered(korvanesim::TrendOrder order, char annotation = '\0', bool pad = false) {
    korvanesim::TrendDialect d;
    d.order = order;
    d.annotation = annotation;
    d.padShortRows = pad;
    return d;
}

// Each of the ways an export departs from the canonical form, read to the rows it holds.
TEST(TrendReaderTest, ReadsTheDialectsToolsWrite) {
    using korvanesim::TrendTimeUnit;
    const std::vector<std::string> ab = {"a", "b"};
    const struct {
        Source source;
        const char* rows;
    } cases[] = {
        // ";" with decimal commas; a comma in a text stays.
        {{"time;a;b\n0;21,5;x,y\n", true, ab, nullptr, dialectOf(';', ',')}, "2@0: a=21.5#3 b=x,y#8\n"},
        // A quoted decimal comma beside "," delimiters.
        {{"time,a,b\n0,\"82,9\",1\n", true, ab, nullptr, dialectOf(',', ',')}, "2@0: a=82.9#3 b=1#10\n"},
        // Excel's BOM and sep= line name the delimiter.
        {{"\xEF\xBB\xBFsep=;\r\ntime;a;b\r\n0;1;2"}, "3@0: a=1#3 b=2#5\n"},
        // Lines before the header, a blank one among them, skipped by count ...
        {{"history:/Station/Room\n\ntime,a,b\n0,1,2\n", true, ab, nullptr, dialectOf(',', '.', 2)},
         "4@0: a=1#3 b=2#5\n"},
        // ... or the header found as the first line naming the time column.
        {{"Report, room\nfrom,to\n\"Timestamp\",a,b\n0,1,2\n", true, ab, nullptr, dialectOf(',', '.', 0, true),
          "Timestamp"},
         "4@0: a=1#3 b=2#5\n"},
        // Annotations, an unnamed first column, and a second table with its header again.
        {{"#group,false,false\r\n,time,a\r\n,0,1\r\n\r\n#group,false,false\r\n,time,a\r\n,1,2\r\n", true, {"a"},
          nullptr, dialectOf(',', '.', 0, false, '#'), "time"},
         "3@0: a=1#4\n7@1000: a=2#4\n"},
        // Unused columns may share a name or have none.
        {{"time,a,Status,b,Status,\n0,1,x,2,y,\n"}, "2@0: a=1#3 b=2#7\n"},
        // Status cells: a column named for each point, or the one after it (two columns named Status).
        {{"time;a;Status;b;Status\n0;1;{ok};;{fault}\n1;;;2;\n", true, ab, nullptr, dialectOf(';'), "", "",
          {"next", "next"}},
         "2@0: a=1#3 a!{ok}#5 b!{fault}#11\n3@1000: b=2#5\n"},
        {{"Timestamp,Trend Flags,Status,Value\n0,{ },\"{fault,stale}\",7\n", true, {"Value"}, nullptr, {}, "", "",
          {"Status"}},
         "2@0: Value=7#23 Value!{fault,stale}#7\n"},
        {{"point,time,value,st\na,0,1,{ok}\nb,1,2,\n", false, ab, nullptr, {}, "", "", {"st", "st"}},
         "2@0: a!{ok}#7 a=1#5\n3@1000: b=2#5\n"},
        // Epoch milliseconds and nanoseconds (19 digits).
        {{"time,a,b\n1792058400000,1,\n1792058400250,2,\n", true, ab, nullptr,
          dialectOf(',', '.', 0, false, '\0', TrendTimeUnit::MILLISECONDS)},
         "2@0: a=1#15\n3@250: a=2#15\n"},
        {{"time,a,b\n1792058400000000000,1,\n1792058401000999999,2,\n", true, ab, nullptr,
          dialectOf(',', '.', 0, false, '\0', TrendTimeUnit::NANOSECONDS)},
         "2@0: a=1#21\n3@1000: a=2#21\n"},
        // Units after the values, with or without a space.
        {{"time,a,b\n0,19.2 \xC2\xB0""C,55%\n", true, ab, nullptr,
          dialectOf(',', '.', 0, false, '\0', TrendTimeUnit::SECONDS, {"\xC2\xB0""C", "%"})},
         "2@0: a=19.2#3 b=55#12\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readAll(c.source), c.rows) << c.source.text;
    }
}

korvanesim::TrendDialect patterned(const char* pattern, char delimiter = ',', char decimal = '.') {
    korvanesim::TrendDialect d = dialectOf(delimiter, decimal, 0, true);
    d.timePattern = pattern;
    d.zones = {{"CET", 60}, {"CEST", 120}, {"MESZ", 120}};
    return d;
}

korvanesim::TrendDialect zoned(const char* pattern) {
    korvanesim::TrendDialect d = patterned(pattern);
    std::string why;
    EXPECT_TRUE(korvanesim::TrendZone::find("Europe/Berlin", d.zone, why)) << why;
    return d;
}

// Times that are not ISO 8601, read by a pattern; each row's instant in ms since 1970.
TEST(TrendReaderTest, ReadsTimesByAPattern) {
    const struct {
        Source source;
        const char* rows; // the rows, or the refusal
    } cases[] = {
        // A building-management history: 12-hour clock, two-digit year, abbreviations by the scenario's map.
        {{"history:/Station/Room\n\nTimestamp,Trend Flags,Status,Value\n"
          "15-Oct-26 12:43:20 PM CEST,{ },{ok},\"82,9\"\n15-Oct-26 1:00:00 PM CEST,{ },{ok},83\n",
          true, {"Value"}, "2026-10-15T00:00:00Z", patterned("%d-%b-%y %I:%M:%S %p %Z", ',', ','), "Timestamp"},
         "4@38600000: Value=82.9#37\n5@39600000: Value=83#36\n"},
        // Month names in any case, a run of spaces, a fraction.
        {{"Timestamp,a\n15 oct  2026 12:43:20.5 CET,1\n15 October 2026 12:43:21 CET,2\n", true, {"a"},
          "2026-10-15T11:43:20Z", patterned("%d %b %Y %H:%M:%S.%f %Z"), "Timestamp"},
         "2@500: a=1#29\n(refused) t.csv:3:1: \"15 October 2026 12:43:21 CET\" is not a time: expected \".\" at byte 25, "
         "as the pattern \"%d %b %Y %H:%M:%S.%f %Z\" says"},
        // A date column and a time column.
        {{"Datum;Uhrzeit;Wert;Status;Wert2;Status\n15.10.2026;12:43:20 MESZ;19,5;ok;1;ok\n", true, {"Wert"},
          "2026-10-15T10:43:20Z", patterned("%d.%m.%Y %H:%M:%S %Z", ';', ','), "Uhrzeit", "Datum"},
         "2@0: Wert=19.5#26\n"},
        {{"Timestamp,a\n15-Oct-26 12:43:20 PM EST,1\n", true, {"a"}, nullptr, patterned("%d-%b-%y %I:%M:%S %p %Z"),
          "Timestamp"},
         "(refused) t.csv:2:1: \"15-Oct-26 12:43:20 PM EST\" is not a time: expected a zone abbreviation the trend's "
         "\"zones\" names (\"EST\" is not among them; abbreviations are ambiguous, so each needs its offset) at byte "
         "23, as the pattern \"%d-%b-%y %I:%M:%S %p %Z\" says"},
        {{"Timestamp,a\n15-Oct-26 13:43:20 PM CET,1\n", true, {"a"}, nullptr, patterned("%d-%b-%y %I:%M:%S %p %Z"),
          "Timestamp"},
         "(refused) t.csv:2:1: \"15-Oct-26 13:43:20 PM CET\" is not a time: a 12-hour time (%I) needs an hour from 1 "
         "to 12 and %p"},
        {{"Timestamp,a\n15.10.2026 12:43,1\n", true, {"a"}, nullptr, patterned("%d.%m.%Y %H:%M"), "Timestamp"},
         "(refused) t.csv:2:1: \"15.10.2026 12:43\" is not a time: the pattern gives no UTC offset (%z) or zone "
         "abbreviation (%Z), and the trend names no \"zone\"; a local time is ambiguous at daylight-saving changes"},
        // Local times in an IANA zone: the hour repeated in autumn is placed by the rows' order ...
        {{"Zeit,a\n25.10.2026 02:30:00,1\n25.10.2026 02:59:00,2\n25.10.2026 02:10:00,3\n25.10.2026 03:00:00,4\n",
          true, {"a"}, "2026-10-25T00:30:00Z", zoned("%d.%m.%Y %H:%M:%S"), "Zeit"},
         "2@0: a=1#21\n3@1740000: a=2#21\n4@2400000: a=3#21\n5@5400000: a=4#21\n"},
        // ... and the hour skipped in spring is refused.
        {{"Zeit,a\n29.03.2026 01:59:00,1\n29.03.2026 02:30:00,2\n", true, {"a"}, nullptr,
          zoned("%d.%m.%Y %H:%M:%S"), "Zeit"},
         "2@0: a=1#21\n(refused) t.csv:3:1: \"29.03.2026 02:30:00\" does not exist in Europe/Berlin: the clocks skip "
         "it at the change to daylight-saving time"},
    };
    for (const auto& c : cases) {
        std::string got = readAll(c.source);
        const std::string::size_type cut = got.rfind('\n');
        if (cut != got.size() - 1) {
            got.insert(cut == std::string::npos ? 0 : cut + 1, "(refused) ");
        }
        EXPECT_EQ(got, c.rows) << c.source.text;
    }
}

// The refusal alone, the rows read before it left out.
std::string refusalOf(const Source& s) {
    const std::string all = readAll(s);
    const std::string::size_type start = all.rfind('\n');
    // Output that ends in a line end holds rows only, so nothing was refused. Empty output counts
    // as accepted too: rfind gives npos, which equals size() - 1 when the size is 0. Without any
    // line end the whole text is the refusal.
    return start == all.size() - 1 ? "(accepted)" : all.substr(start == std::string::npos ? 0 : start + 1);
}

TEST(TrendReaderTest, RefusesWithTheLineAndColumn) {
    const struct {
        Source source;
        const char* message;
    } cases[] = {
        {{""}, "t.csv:1:1: the trend file is empty; expected a header line with the column names"},
        {{"time,a\n0,1\n"},
         "t.csv:1:1: the header has no column \"b\" (a point the scenario maps); line 1, read as the header, is "
         "\"time,a\""},
        {{"time,a,b,a\n"}, "t.csv:1:10: the column \"a\" appears twice in the header (first as column 2)"},
        {{"time,a,b\n0,1,2,3\n"}, "t.csv:2:7: the row has 4 cells but the header names 3 columns"},
        {{"time,a,b\n0,1\n"}, "t.csv:2:4: the row has 2 cells but the header names 3 columns"},
        {{"time,a,b\n,1,2\n"}, "t.csv:2:1: the row has no time"},
        {{"time,a,b\n-1,1,2\n"},
         "t.csv:2:1: \"-1\" is not a time: expected seconds (digits with an optional fraction) or an ISO "
         "8601 "
         "timestamp with offset"},
        {{"time,a,b\n1e3,1,2\n"},
         "t.csv:2:1: \"1e3\" is not a time: expected seconds (digits with an optional fraction) or an ISO "
         "8601 "
         "timestamp with offset"},
        {{"time,a,b\n2026-03-29T02:30:00,1,2\n"},
         "t.csv:2:1: \"2026-03-29T02:30:00\" is not a time: the timestamp has no UTC offset (Z, +hh:mm or "
         "+hhmm); a local time is ambiguous at daylight-saving changes"},
        {{"time,a,b\n2026-02-29T00:00:00Z,1,2\n"},
         "t.csv:2:1: \"2026-02-29T00:00:00Z\" is not a time: the date or time of day does not exist"},
        {{"time,a,b\n2026-01-01T00:00:00+1:00,1,2\n"},
         "t.csv:2:1: \"2026-01-01T00:00:00+1:00\" is not a time: expected the offset as +hh:mm or +hhmm"},
        {{"time,a,b\n2026-01-01T00:00:00Z ,1,2\n2026-01-01T00:00:00.5Zulu,1,2\n"},
         "t.csv:3:1: \"2026-01-01T00:00:00.5Zulu\" is not a time: unexpected text after the timestamp's "
         "offset"},
        {{"time,a,b\n0,1,2\n2026-01-01T00:00:00Z,1,2\n"},
         "t.csv:3:1: \"2026-01-01T00:00:00Z\" is a timestamp but the file's first row gives seconds; one "
         "file "
         "uses one form"},
        {{"time,a,b\n0,1,2\n", true, {"a", "b"}, "2026-01-01T00:00:00Z"},
         "t.csv:2:1: the file's times are seconds but the scenario's start is a timestamp"},
        {{"time,a,b\n1,1,2\n2,3,\n1.999,,4\n"},
         "t.csv:4:1: the row's time 1.999 is earlier than the row before it (2)"},
        {{"time,a,b\n1,1,\n1,,2\n1.0,5,\n"},
         "t.csv:4:5: a second value for the point \"a\" at one time (the first is on line 2)"},
        {{"time,point,value\n0,b,1\n0,a,1\n0.0001,b,2\n", false},
         "t.csv:4:10: a second value for the point \"b\" at one time (the first is on line 2)"},
        {{"time,point,value\n0,a,\n", false}, "t.csv:2:5: the row has no value"},
        {{"time,value\n0,1\n", false},
         "t.csv:1:1: the header has no column \"point\" (the point names); line 1, read as the header, is "
         "\"time,value\""},
        {{"time,a,b\n0,\"1,2\n"}, "t.csv:2:3: the quoted cell is not closed on its line"},
        {{"time,a,b\n0,\"1\"2,3\n"}, "t.csv:2:6: unexpected text after the closing quote"},
        {{"time,clock_s,a,b\n0,1,1,1\n1,,1,1\n"}, "t.csv:3:3: the row has no clock_s reading"},
        {{"time,clock_s,a,b\n0,7.5,1,1\n1,7.5,1,1\n"},
         "t.csv:3:3: the clock reading 7.5 does not come after the row before it; each row is a cycle, later "
         "than the last"},
        {{"time,clock_s,a,b\n0,-7,1,1\n"},
         "t.csv:2:3: \"-7\" is not a clock reading: expected a clock reading in seconds (digits with up to "
         "nine "
         "decimals)"},
        {{"time,clock_s,a,b\n", true, {"a", "b"}, "0"},
         "t.csv:1:6: a recording with a clock_s column starts at its first row, so the scenario cannot give "
         "it a "
         "\"start\""},
        {{"time,clock_s,a\n", true, {"a", "clock_s"}},
         "t.csv:1:1: the column clock_s holds clock readings and cannot be mapped as a point"},
        // A header without the column says what it found there.
        {{"time;a;b\n0;1;2\n"},
         "t.csv:1:1: the header has no column \"a\" (a point the scenario maps); line 1, read as the header, is "
         "\"time;a;b\": its columns look separated by \";\", not \",\" (set \"delimiter\": \";\")"},
        {{"time\ta\tb\n0\t1\t2\n"},
         "t.csv:1:1: the header has no column \"a\" (a point the scenario maps); line 1, read as the header, is "
         "\"time\\ta\\tb\": its columns look separated by a tab, not \",\" (set \"delimiter\": \"\\t\")"},
        {{"time,a,b\r0,1,2\r"},
         "t.csv:1:1: the header has no column \"b\" (a point the scenario maps); line 1, read as the header, is "
         "\"time,a,b\\r0,1,2\": its lines end in a lone CR, so the file reads as one line; save it with LF or "
         "CRLF line ends"},
        {{std::string("\xFF\xFEt\0i\0m\0e\0,\0a\0\n\0", 16)},
         "t.csv:1:1: the header has no column \"a\" (a point the scenario maps); line 1, read as the header, is "
         "\"\xFF\xFEt\\x00i\\x00m\\x00e\\x00,\\x00a\\x00\": the file looks UTF-16 encoded; save it as UTF-8"},
        {{"report\nfrom,to\n", true, {"a", "b"}, nullptr, dialectOf(',', '.', 0, true), "Timestamp"},
         "t.csv:3:1: no line names the time column \"Timestamp\""},
        {{"sep=;\ntime;a;b\n", true, {"a", "b"}, nullptr, dialectOf('\t')},
         "t.csv:1:5: the file's sep= line names \";\" but the scenario's \"delimiter\" is a tab"},
        {{"time,a,b\n1792058400000,1,2\n"},
         "t.csv:2:1: \"1792058400000\" seconds is more than 3,000 years; if the file counts milliseconds (or us, "
         "ns) since 1970, set the trend's \"unit\": \"ms\""},
        {{"time,a,b\n1.5,1,2\n", true, {"a", "b"}, nullptr,
          dialectOf(',', '.', 0, false, '\0', korvanesim::TrendTimeUnit::MILLISECONDS)},
         "t.csv:2:1: \"1.5\" is not a time: expected a whole number of ms (the scenario's \"unit\")"},
        {{"time,a,b\n0," + std::string(TrendReader::MAX_LINE, '1') + ",2\n"},
         "t.csv:2:1: the line is longer than 1 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(c.source), c.message) << c.source.text.substr(0, 200);
    }
}

// The pre-scan reads every row: the run's length is the mapped points' last
// time, and what the run would meet too late is refused before it.
TEST(TrendReaderTest, ThePreScanMeasuresTheMappedRowsAndRefusesBeforeTheRun) {
    const struct {
        Source source;
        const char* extent; // "rows first..last", or the refusal
    } cases[] = {
        // A last row of unmapped or empty cells does not lengthen the run.
        {{"time,a,x,b\n0,1,,\n2,,,5\n9,,7,\n"}, "3 0..2000"},
        // Grouped per point (home-assistant with two entities): the other point's rows go back in time.
        {{"point,value,time\nb,1,5\nb,2,6\na,3,1\n", false},
         "t.csv:4:5: the row's time 1 is earlier than the row before it (6)"},
        // The same file read as grouped: 0 s is its earliest row, and an unmapped group's later rows do not count.
        {{"point,value,time\nb,1,5\nb,2,6\na,3,1\nz,0,7000\n", false, {"a", "b"}, nullptr,
          ordered(korvanesim::TrendOrder::GROUPED)},
         "4 0..5000"},
        {{"time,a,b\n9,,\n5,,2\n3,1,\n", true, {"a", "b"}, nullptr, ordered(korvanesim::TrendOrder::NEWEST_FIRST)},
         "3 0..2000"},
        // Seconds read as milliseconds: every row within one second.
        {{"time,a,b\n1792058400,1,\n1792058410,2,\n1792058420,3,\n", true, {"a", "b"}, nullptr,
          dialectOf(',', '.', 0, false, '\0', korvanesim::TrendTimeUnit::MILLISECONDS)},
         "t.csv:2:1: all 3 rows fall within one second; if the file counts seconds, set the trend's \"unit\": "
         "\"s\" (it is \"ms\")"},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.source.text);
        std::string got;
        try {
            TrendReader reader(path, "t.csv", columnsOf(c.source), c.source.points, startOf(c.source));
            korvanesim::TrendExtent extent = reader.extent();
            got = std::to_string(extent.rows) + " " + std::to_string(extent.firstTimeMs) + ".." +
                  std::to_string(extent.lastTimeMs);
        } catch (const korvanekit::InputError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.extent) << c.source.text;
        std::remove(path.c_str());
    }
}

// Rows as the tools order them, read in time order: grouped per point and
// merged, or newest first and read from the end.
TEST(TrendReaderTest, ReadsGroupedAndNewestFirstFilesInTimeOrder) {
    using korvanesim::TrendOrder;
    const std::vector<std::string> ab = {"a", "b"};
    const struct {
        Source source;
        const char* rows;
    } cases[] = {
        // Two groups at equal times, taken in the groups' order; an unmapped group between; CRLF; no final line end.
        {{"point,time,value\r\nb,0,1\r\nb,2,3\r\nz,1,9\r\na,0,5\r\na,2,6", false, ab, nullptr,
          ordered(TrendOrder::GROUPED)},
         "2@0: b=1#5\n5@0: a=5#5\n3@2000: b=3#5\n6@2000: a=6#5\n"},
        // One group; 0 s is the earliest row of any group, mapped or not.
        {{"point,time,value\na,10,1\na,12,2\nz,4,0\n", false, ab, nullptr, ordered(TrendOrder::GROUPED)},
         "2@6000: a=1#6\n3@8000: a=2#6\n"},
        // Tables of their own (annotations, the header again): one of them empty.
        {{"#t\npoint,time,value\na,1,1\na,3,2\n\n#t\npoint,time,value\n\n#t\npoint,time,value\nb,2,7\n", false,
          ab, nullptr, ordered(TrendOrder::GROUPED, '#')},
         "3@0: a=1#5\n11@1000: b=7#5\n4@2000: a=2#5\n"},
        // No rows at all, and a mapped point without rows.
        {{"point,time,value\n", false, ab, nullptr, ordered(TrendOrder::GROUPED)}, ""},
        {{"point,time,value\nz,1,1\n", false, ab, nullptr, ordered(TrendOrder::GROUPED)}, ""},
        // Out of order within a group, and a point's rows in two groups.
        {{"point,time,value\nb,0,1\na,0,1\na,5,2\na,3,3\n", false, ab, nullptr, ordered(TrendOrder::GROUPED)},
         "t.csv:5:3: the row's time 3 is earlier than the row before it (5), of the same point \"a\"; each "
         "point's rows stand in time order"},
        {{"point,time,value\na,0,1\nb,0,2\na,1,3\n", false, ab, nullptr, ordered(TrendOrder::GROUPED)},
         "t.csv:4:1: the point \"a\" has rows here and from line 2; a grouped file (\"order\": \"grouped\") "
         "holds each point's rows together (for a file in time order, set \"order\": \"time\")"},
        // Newest first: read from the end; no final line end; CRLF and empty lines counted.
        {{"time,a,b\n2,1,\n1,,2\n0,3,4", true, ab, nullptr, ordered(TrendOrder::NEWEST_FIRST)},
         "4@0: a=3#3 b=4#5\n3@1000: b=2#4\n2@2000: a=1#3\n"},
        {{"time,a,b\r\n2,1,\r\n\r\n0,3,\r\n\r\n", true, ab, nullptr, ordered(TrendOrder::NEWEST_FIRST)},
         "4@0: a=3#3\n2@2000: a=1#3\n"},
        {{"point,time,value\na,5,1\nb,5,2\na,3,3\n", false, ab, nullptr, ordered(TrendOrder::NEWEST_FIRST)},
         "4@0: a=3#5\n3@2000: b=2#5\n2@2000: a=1#5\n"},
        {{"time,a,b\n", true, ab, nullptr, ordered(TrendOrder::NEWEST_FIRST)}, ""},
        {{"time,a,b\n0,1,\n2,2,\n", true, ab, nullptr, ordered(TrendOrder::NEWEST_FIRST)},
         "3@0: a=2#3\nt.csv:2:1: the row's time 0 is earlier than the row after it (2); the file is read as newest "
         "first (\"order\": \"newest-first\"): each row is later than the one after it"},
        // A live host's record is in time order, one row a cycle.
        {{"time,clock_s,a\n0,1,2\n", true, ab, nullptr, ordered(TrendOrder::NEWEST_FIRST)},
         "t.csv:1:6: a recording with a clock_s column gives its cycles in time order, so its \"order\" cannot be "
         "\"newest-first\""},
        // Short rows beside a header widened by another point's columns: padded, or refused.
        {{"point,value,time,x,y\nz,heat,0,1,2\na,5,1\n", false, ab, nullptr,
          ordered(TrendOrder::TIME, '\0', true)},
         "3@1000: a=5#3\n"},
        {{"point,value,time,x,y\nz,heat,0,1,2\na,5,1\n", false, ab},
         "t.csv:3:6: the row has 3 cells but the header names 5 columns"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readAll(c.source), c.rows) << c.source.text;
    }
}

// Past many refills of each group's buffer and of the buffer read backwards,
// and past lines longer than either, the rows are the sorted file's.
TEST(TrendReaderTest, GroupedAndNewestFirstFilesGiveTheSortedFilesRows) {
    using korvanesim::TrendOrder;
    const int rows = 40000;
    const std::string longText(300000, 'x');
    std::string sorted = "point,time,value\n";
    std::string grouped = sorted;
    std::string newest = sorted;
    std::vector<std::string> newestLines;
    for (int i = 0; i < rows; ++i) {
        const std::string t = std::to_string(i);
        sorted += "a," + t + "," + (i == rows / 2 ? longText : t) + "\nb," + t + ",-" + t + "\n";
        newestLines.push_back("b," + t + ",-" + t + "\n");
        newestLines.push_back("a," + t + "," + (i == rows / 2 ? longText : t) + "\n");
    }
    for (int i = 0; i < rows; ++i) {
        grouped += "b," + std::to_string(i) + ",-" + std::to_string(i) + "\n";
    }
    for (int i = 0; i < rows; ++i) {
        grouped += "a," + std::to_string(i) + "," + (i == rows / 2 ? longText : std::to_string(i)) + "\n";
    }
    for (auto line = newestLines.rbegin(); line != newestLines.rend(); ++line) {
        newest += *line;
    }
    // Each row as time, point and text: their lines differ.
    const auto read = [](const std::string& text, TrendOrder order) {
        Source s{text, false, {"a", "b"}, nullptr, ordered(order)};
        const std::string path = write(text);
        std::vector<std::string> out;
        TrendReader reader(path, "t.csv", columnsOf(s), s.points, boost::none);
        const korvanesim::TrendExtent extent = reader.extent();
        out.push_back(std::to_string(extent.rows) + " " + std::to_string(extent.lastTimeMs));
        TrendReader again(path, "t.csv", columnsOf(s), s.points, boost::none);
        TrendRow row;
        while (again.next(row)) {
            for (const auto& cell : row.cells) {
                out.push_back(std::to_string(row.timeMs) + " " + s.points[cell.point] + " " +
                              std::string(cell.text.data(), cell.text.size()));
            }
        }
        std::remove(path.c_str());
        return out;
    };
    const std::vector<std::string> expected = read(sorted, TrendOrder::TIME);
    ASSERT_EQ(expected.size(), 2u * rows + 1);
    // Equal times: the grouped file's b group comes first, and newest first reads b before a.
    std::vector<std::string> swapped = expected;
    for (std::size_t i = 1; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    EXPECT_TRUE(read(grouped, TrendOrder::GROUPED) == swapped);
    EXPECT_TRUE(read(newest, TrendOrder::NEWEST_FIRST) == swapped);
}

std::size_t openFiles() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A pipe is read in sequence; a grouped or newest-first file is not, and is
// refused by name rather than with the seek's error.
TEST(TrendReaderTest, AGroupedOrNewestFirstPipeIsRefusedByName) {
    using korvanesim::TrendOrder;
    const struct {
        Source source;
        const char* refusal;
    } cases[] = {
        {{"point,time,value\na,0,1\n", false, {"a"}, nullptr, ordered(TrendOrder::GROUPED)},
         "t.csv: a grouped file is read at each group's place, so it must be a regular file"},
        {{"time,a\n1,1\n0,2\n", true, {"a"}, nullptr, ordered(TrendOrder::NEWEST_FIRST)},
         "t.csv: a newest-first file is read from its end, so it must be a regular file"},
    };
    for (const auto& c : cases) {
        const std::string path = ::testing::TempDir() + "trend-pipe-" + std::to_string(::getpid());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::thread writer([&] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                (void)!::write(fd, c.source.text.data(), c.source.text.size());
                ::close(fd);
            }
        });
        std::string got;
        try {
            TrendReader reader(path, "t.csv", columnsOf(c.source), c.source.points, boost::none);
            TrendRow row;
            reader.next(row);
        } catch (const korvanekit::InputError& error) {
            got = error.what();
        }
        writer.join();
        EXPECT_EQ(got, c.refusal);
        std::remove(path.c_str());
    }
}

// A refusal in the constructor (a bad header) closes the file it opened.
TEST(TrendReaderTest, ARefusedHeaderLeavesNoFileOpen) {
    const std::string path = write("time,a,a\n0,1,2\n");
    const std::size_t before = openFiles();
    for (int i = 0; i < 100; ++i) {
        EXPECT_THROW(TrendReader(path, "t.csv", TrendColumns(), {"a"}, boost::none), korvanekit::InputError);
    }
    EXPECT_EQ(openFiles(), before);
    std::remove(path.c_str());
}

// The extent is the row count and the last row's time, found past any
// number of buffer refills and trailing blank lines.
TEST(TrendReaderTest, FindsTheExtentOfALongFile) {
    std::string text = "time,a,b\n";
    const int rows = 300000; // about 3 MB: more than one buffer
    for (int i = 0; i < rows; ++i) {
        // Times start at 5 s to show that the extent, too, is counted from the first row: the last
        // row is at 300004 s and its expected time is 299999000 ms.
        text += std::to_string(i + 5) + ",1," + std::to_string(i % 7) + "\n";
    }
    // Trailing blank lines with both kinds of line end; neither may be counted as a row or taken
    // for the last one.
    text += "\n\r\n";
    const std::string path = write(text);
    TrendReader reader(path, "t.csv", TrendColumns(), {"a", "b"}, boost::none);
    korvanesim::TrendExtent extent = reader.extent();
    EXPECT_EQ(extent.rows, rows);
    EXPECT_EQ(extent.lastTimeMs, (rows - 1) * 1000LL);

    // A fresh reader on the same file, so the row count does not depend on where extent() leaves
    // the first one.
    TrendReader again(path, "t.csv", TrendColumns(), {"a", "b"}, boost::none);
    TrendRow row;
    long long count = 0;
    long long last = -1;
    while (again.next(row)) {
        ASSERT_EQ(row.timeMs, count * 1000);
        ASSERT_EQ(row.line, count + 2);
        last = row.timeMs;
        ++count;
    }
    EXPECT_EQ(count, rows);
    EXPECT_EQ(last, extent.lastTimeMs);
    std::remove(path.c_str());
}

} // namespace
