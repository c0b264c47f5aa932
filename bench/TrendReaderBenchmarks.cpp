// The trend reader on a generated recording of ten points a second: rows per
// second, every cell converted to its variable's value as a replay does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/load/TrendPoint.h"
#include "simulator/load/TrendReader.h"

namespace {

// Sets the columns of the file, the names given to the reader and the points that convert the
// cells, which must agree.
const int POINTS = 10;

std::string pointName(int p) { return "point" + std::to_string(p); }

// A wide file of one-second rows, temperatures with one decimal, the path
// kept for the process's life.
const std::string& recording(long long rows) {
    static std::string path;
    // Only the first call writes the file; the framework may call the benchmark several times, and
    // later calls reuse it. The stream closes at the end of this block, so the text is flushed
    // before a reader opens the path.
    if (path.empty()) {
        path = "/tmp/korvane-trend-bench-" + std::to_string(rows) + ".csv";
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
                // Stays within 180 to 239, thus 18.0 to 23.9. For row 61 of point 1, 61 / 2 + 7 is
                // 37, giving 217 and the text 21.7. Higher points change more slowly.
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
        // Names and points are filled in the same order, because cell.point indexes the points
        // below.
        names.push_back(pointName(p));
        points.emplace_back(names.back(), "v" + std::to_string(p), zobase::T_INT, boost::none, boost::none);
        points.back().setScale(10, 0);
    }
    long long checksum = 0;
    for (auto _ : state) {
        // A new reader for each iteration, so each one goes through the whole file from its start,
        // opening included.
        korvanesim::TrendReader reader(path, path, korvanesim::TrendColumns(), names, boost::none);
        korvanesim::TrendRow row;
        korvanesim::CellReading reading;
        std::string why;
        while (reader.next(row)) {
            for (const korvanesim::TrendCell& cell : row.cells) {
                if (!points[cell.point].read(cell.text, reading, why)) {
                    state.SkipWithError(why.c_str());
                    return;
                }
                checksum += boost::get<int>(reading.value);
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    // The rows are those of one iteration; the framework multiplies them by the iterations before
    // dividing by time, so three iterations in 1.5 seconds report 4,000,000.
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrendReplayRead)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace
