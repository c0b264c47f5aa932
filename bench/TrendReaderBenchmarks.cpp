// The trend reader on a generated recording of ten points a second: rows per
// second, every cell converted to its variable's value as a replay does; on
// each preset's export form, one point a row; and on files in the orders the
// tools write: grouped per point and merged, newest first and read from the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/load/TrendPoint.h"
#include "simulator/load/TrendPreset.h"
#include "simulator/load/TrendReader.h"

namespace {

// Each benchmark writes a CSV file under /tmp, then times how long a TrendReader takes to go
// through it and turn every cell into an int. The file is written before the timed loop, while the
// reader is built inside it, so opening the file counts as part of the cost and each iteration
// starts from the first row again. Points and column names are set up to match what the generators
// wrote, so a change to a row format has to be made on both sides. The converted values go into a
// checksum that keeps the compiler from dropping the work.
const int POINTS = 10;

std::string pointName(int p) { return "point" + std::to_string(p); }

// The generated file, removed when the process ends.
struct TemporaryFile {
    // Empty means that no file has been named yet, and the destructor then removes nothing.
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
};

// A wide file of one-second rows, temperatures with one decimal.
const std::string& recording(long long rows) {
    // Being static, the file is written on the first call only, and later calls get the same one
    // whatever rows they pass. The library may call a benchmark several times while it settles the
    // iteration count, so this saves writing the rows again.
    static TemporaryFile file;
    std::string& path = file.path;
    if (path.empty()) {
        // The process id keeps two runs at the same time from writing to the same file.
        path = "/tmp/korvane-trend-bench-" + std::to_string(::getpid()) + ".csv";
        std::ofstream out(path, std::ios::binary);
        out << "time";
        for (int p = 0; p < POINTS; ++p) {
            out << "," << pointName(p);
        }
        out << "\n";
        std::string line;
        for (long long r = 0; r < rows; ++r) {
            line = std::to_string(r);
            for (int p = 0; p < POINTS; ++p) {
                // The result stays within 180 to 239, so cells run from 18.0 to 23.9. Column p
                // moves on once every p + 1 rows, and p * 7 shifts its start: row 100 of column 2
                // gives 33 + 14 = 47, hence 227, written as 22.7.
                long long tenths = 180 + (r / (p + 1) + p * 7) % 60;
                line += "," + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
            }
            line += "\n";
            out << line;
        }
    }
    return path;
}

void BM_TrendReplayRead(benchmark::State& state) {
    const long long rows = state.range(0);
    const std::string& path = recording(rows);
    std::vector<std::string> names;
    std::vector<korvanesim::TrendPoint> points;
    for (int p = 0; p < POINTS; ++p) {
        // Names and points are filled in the same order because cell.point is used below as an
        // index into points.
        names.push_back(pointName(p));
        points.emplace_back(names.back(), "v" + std::to_string(p), zobase::T_INT, boost::none, boost::none);
        points.back().setScale(10, 0);
    }
    long long checksum = 0;
    for (auto _ : state) {
        korvanesim::TrendReader reader(path, path, korvanesim::TrendColumns(), names, boost::none);
        korvanesim::TrendRow row;
        korvanesim::CellReading reading;
        std::string why;
        while (reader.next(row)) {
            for (const korvanesim::TrendCell& cell : row.cells) {
                if (!points[cell.point].read(cell.text, reading, why)) {
                    // After SkipWithError the loop must be left at once, and the return also
                    // leaves out the counters.
                    state.SkipWithError(why.c_str());
                    return;
                }
                checksum += boost::get<int>(reading.value);
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    // The library multiplies this count by the iterations and divides by the measured time, so
    // rows is the count for a single pass.
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrendReplayRead)->Arg(2000000)->Unit(benchmark::kMillisecond);

// One export form: its preset, the settings a scenario adds, and how it writes a row.
struct ExportForm {
    const char* preset;
    std::string head;
    // A plain function pointer suffices because the lambdas in the table capture nothing. The
    // second counts from the start of the recording.
    std::string (*row)(long long second, long long tenths);
    // Runs after the preset has been applied, so it can override what the preset set.
    void (*adjust)(korvanesim::TrendColumns& columns);
};

// The month is fixed, so second must stay below 31 days. Second 999999 is day index 11 with 49599
// seconds left, which gives 2026-10-12T13:46:39Z.
std::string isoTime(long long second) {
    char text[96];
    const long long s = second % 86400;
    std::snprintf(text, sizeof text, "2026-10-%02lldT%02lld:%02lld:%02lldZ", 1 + second / 86400, s / 3600,
                  s / 60 % 60, s % 60);
    return text;
}

// Expects a value that is not negative, since the remainder would otherwise bring its own minus
// sign after the point. 205 becomes 20.5.
std::string value(long long tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

// The benchmark picks a form by its index here, so the order must agree with the first argument of
// each registered pair.
const ExportForm FORMS[] = {
    {"home-assistant", "entity_id,state,last_changed\n",
     [](long long s, long long t) { return "sensor.room," + value(t) + "," + isoTime(s) + "\n"; },
     [](korvanesim::TrendColumns&) {}},
    {"influxdb",
     "#group,false,false,true,true,false,false,true,true\r\n#datatype,string,long,dateTime:RFC3339,"
     "dateTime:RFC3339,dateTime:RFC3339,double,string,string\r\n#default,_result,,,,,,,\r\n"
     ",result,table,_start,_stop,_time,_value,_field,_measurement\r\n",
     [](long long s, long long t) {
         return ",,0,2026-10-01T00:00:00Z,2026-11-01T00:00:00Z," + isoTime(s) + "," + value(t) + ",room,climate\r\n";
     },
     [](korvanesim::TrendColumns&) {}},
    {"grafana", "\xEF\xBB\xBFsep=,\n\"Time\",\"room\"\n",
     [](long long s, long long t) { return std::to_string(1790812800000LL + s * 1000) + "," + value(t) + "\n"; },
     [](korvanesim::TrendColumns&) {}},
    {"building-management", "history:/Station/Room\n\nTimestamp,Trend Flags,Status,Value\n",
     [](long long s, long long t) {
         char text[128];
         const long long h = s / 3600 % 24;
         // Hours are written on a twelve-hour clock: 0 becomes 12 AM, 12 stays 12 PM and 13
         // becomes 1 PM. The format ends with the opening quote of the value cell.
         std::snprintf(text, sizeof text, "%02lld-Oct-26 %lld:%02lld:%02lld %s CET,{ },{ok},\"", 1 + s / 86400,
                       h % 12 == 0 ? 12 : h % 12, s / 60 % 60, s % 60, h < 12 ? "AM" : "PM");
         std::string v = value(t);
         // The decimal comma is also the column separator, which is why this cell is quoted: 20.5
         // is written as "20,5".
         v[v.find('.')] = ',';
         return std::string(text) + v + "\"\n";
     },
     [](korvanesim::TrendColumns& c) {
         // These settings mirror the row above: the decimal comma, the CET suffix, one hour ahead
         // of UTC, and the Status column.
         c.dialect.decimal = ',';
         c.dialect.zones = {{"CET", 60}};
         c.statusColumns = {"Status"};
     }},
};

void BM_TrendPresetRead(benchmark::State& state) {
    const ExportForm& form = FORMS[state.range(0)];
    const long long rows = state.range(1);
    // Local here, unlike the shared recording, so the file goes away on every return, the error
    // ones included.
    TemporaryFile file;
    file.path = "/tmp/korvane-trend-preset-bench-" + std::to_string(::getpid()) + ".csv";
    {
        // The inner block closes the stream, so all rows are flushed before a reader opens the
        // file.
        std::ofstream out(file.path, std::ios::binary);
        out << form.head;
        for (long long r = 0; r < rows; ++r) {
            out << form.row(r, 180 + r % 60);
        }
    }
    korvanesim::TrendColumns columns;
    korvanesim::applyTrendPreset(form.preset, columns);
    form.adjust(columns);
    // In a wide layout the point is named by its column header, otherwise by the text that its
    // rows carry, so the name has to follow both the layout and the form.
    const std::vector<std::string> names = {columns.wide ? (std::string(form.preset) == "grafana" ? "room" : "Value")
                                                         : (std::string(form.preset) == "influxdb" ? "room" : "sensor.room")};
    korvanesim::TrendPoint point(names[0], "v", zobase::T_INT, boost::none, boost::none);
    point.setScale(10, 0);
    long long checksum = 0;
    for (auto _ : state) {
        korvanesim::TrendReader reader(file.path, file.path, columns, names, boost::none);
        korvanesim::TrendRow row;
        korvanesim::CellReading reading;
        std::string why;
        while (reader.next(row)) {
            for (const korvanesim::TrendCell& cell : row.cells) {
                if (cell.status) {
                    // A status cell holds no number, so it is looked up instead of converted and
                    // adds 1 if a meaning is found, else 0.
                    checksum += point.statusMeaning(cell.text) != nullptr;
                } else if (!point.read(cell.text, reading, why)) {
                    state.SkipWithError(why.c_str());
                    return;
                } else {
                    checksum += boost::get<int>(reading.value);
                }
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetLabel(form.preset);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrendPresetRead)
    ->Args({0, 1000000})
    ->Args({1, 1000000})
    ->Args({2, 1000000})
    ->Args({3, 1000000})
    ->Unit(benchmark::kMillisecond);

// One of the tools' orders of ten points a second: a history download grouped
// per entity (merged, its pre-scan included), or series to rows newest first.
void BM_TrendOrderRead(benchmark::State& state) {
    const bool grouped = state.range(0) == 0;
    const long long rows = state.range(1);
    // One second takes ten rows, so 1000000 rows cover 100000 seconds. A remainder is dropped,
    // which is why the later totals use seconds * POINTS and not rows.
    const long long seconds = rows / POINTS;
    TemporaryFile file;
    file.path = "/tmp/korvane-trend-order-bench-" + std::to_string(::getpid()) + ".csv";
    {
        std::ofstream out(file.path, std::ios::binary);
        std::string text;
        if (grouped) {
            out << "entity_id,state,last_changed\n";
            // With the point in the outer loop, time starts over for each of the ten groups, so
            // the reader has to merge them to get rows in time order.
            for (int p = 0; p < POINTS; ++p) {
                for (long long s = 0; s < seconds; ++s) {
                    text = "sensor." + pointName(p) + "," + value(180 + (s / (p + 1)) % 60) + "," + isoTime(s) + "\n";
                    out << text;
                }
            }
        } else {
            out << "\"Time\",\"Metric\",\"Value\"\n";
            // Both loops run backwards, so reading from the end meets second 0 first and, within
            // each second, point 0 before point 9.
            for (long long s = seconds - 1; s >= 0; --s) {
                for (int p = POINTS - 1; p >= 0; --p) {
                    text = std::to_string(1790812800000LL + s * 1000) + "," + pointName(p) + "," +
                           value(180 + (s / (p + 1)) % 60) + "\n";
                    out << text;
                }
            }
        }
    }
    korvanesim::TrendColumns columns;
    korvanesim::applyTrendPreset(grouped ? "home-assistant" : "grafana-series-to-rows", columns);
    std::vector<std::string> names;
    std::vector<korvanesim::TrendPoint> points;
    for (int p = 0; p < POINTS; ++p) {
        // The prefix must match the entity names written above, because the reader finds the
        // points by these names.
        names.push_back((grouped ? "sensor." : "") + pointName(p));
        points.emplace_back(names.back(), "v" + std::to_string(p), zobase::T_INT, boost::none, boost::none);
        points.back().setScale(10, 0);
    }
    long long checksum = 0;
    for (auto _ : state) {
        korvanesim::TrendReader reader(file.path, file.path, columns, names, boost::none);
        korvanesim::TrendRow row;
        korvanesim::CellReading reading;
        std::string why;
        long long read = 0;
        while (reader.next(row)) {
            ++read;
            for (const korvanesim::TrendCell& cell : row.cells) {
                if (!points[cell.point].read(cell.text, reading, why)) {
                    state.SkipWithError(why.c_str());
                    return;
                }
                checksum += boost::get<int>(reading.value) + row.timeMs;
            }
        }
        // Each written line has to come back as a row of its own. A reader that lost some or
        // joined those of the same second would otherwise just look faster.
        if (read != seconds * POINTS) {
            state.SkipWithError("not every row was read");
            return;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetLabel(grouped ? "home-assistant grouped, merged" : "grafana series to rows, from the end");
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(seconds * POINTS), benchmark::Counter::kIsIterationInvariantRate);
}
// The first argument selects the order, 0 for grouped and 1 for newest first; the second is the
// number of rows.
BENCHMARK(BM_TrendOrderRead)->Args({0, 1000000})->Args({1, 1000000})->Unit(benchmark::kMillisecond);

} // namespace
