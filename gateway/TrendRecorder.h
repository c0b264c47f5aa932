#ifndef KORVANE_GATEWAY_TREND_RECORDER_H
#define KORVANE_GATEWAY_TREND_RECORDER_H

#include <cstdio>
#include <string>
#include <vector>

namespace korvanegw {

// The live run as a wide trend file in the form korvane-sim replays (a
// clock column: one row per cycle): "time,clock_s,<variable>...". time is the
// cycle's wall-clock time (ISO 8601, UTC, milliseconds); clock_s the
// monotonic reading the plug-in saw in that cycle, in seconds with nine
// decimals. A cell holds what the gateway wrote into the host in that cycle
// (an input, a command, a stale input's error code) or an output's value
// when it changed (every output in the first row); empty otherwise. Each row
// is flushed when its cycle ends, so that a crash loses at most that cycle.
// Past maxBytes the file becomes FILE.1 (replacing an older one) and a new
// file starts with the header.
//
// One thread (the cycle's) uses it.
class TrendRecorder {
public:
    // Throws korvanekit::OutputError when the file cannot be opened.
    TrendRecorder(std::string path, std::vector<std::string> columns, long long maxBytes);
    ~TrendRecorder();
    TrendRecorder(const TrendRecorder&) = delete;
    TrendRecorder& operator=(const TrendRecorder&) = delete;

    void beginCycle(long long monotonicNs, long long wallClockMs);
    void set(std::size_t column, const std::string& value);
    // Writes and flushes the row; false when writing failed (the disk full).
    bool endCycle();

private:
    void open(const char* mode);
    std::string path;
    std::vector<std::string> header;
    long long limit;
    std::FILE* file = nullptr;
    long long written = 0;
    long long cycleNs = 0;
    long long cycleWallMs = 0;
    std::vector<std::string> cells;
};

} // namespace korvanegw

#endif
