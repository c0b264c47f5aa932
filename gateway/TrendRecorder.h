#ifndef KORVANE_GATEWAY_TREND_RECORDER_H
#define KORVANE_GATEWAY_TREND_RECORDER_H

#include <string>
#include <vector>

namespace korvanegw {

class Log;

// The live run as a wide trend file in the form korvane-sim replays (a
// clock column: one row per cycle): "time,clock_s,<variable>...". time is the
// cycle's wall-clock time (ISO 8601, UTC, milliseconds); clock_s the
// monotonic reading the plug-in saw in that cycle, in seconds with nine
// decimals. A cell holds what the gateway wrote into the host in that cycle
// (an input, a command, a stale input's error code) or an output's value
// when it changed (every output in the first row); empty otherwise.
//
// The file is a journal: each row goes out in one write() when its cycle
// ends, and a row that lands only in part (a full disk) is cut back before
// anything else is written, so the file always ends on a whole row. Each run
// has a file of its own: a record left by an earlier run (and its FILE.1) is
// set aside as FILE.<its last write, UTC> (and FILE.<…>.1), its torn last row,
// if a crash left one, cut off. Past maxBytes (the file's real size) the file
// becomes FILE.1 (replacing an older one) and a new file starts with the
// header; when that rename fails the record keeps growing, logged once.
// The path must be a regular file or absent (never a link, a FIFO, a device);
// a new file is its owner's only (0600).
//
// One thread (the cycle's) uses it.
class TrendRecorder {
public:
    // Throws korvanekit::OutputError when the path is not a regular file,
    // cannot be opened, or an earlier run's record cannot be set aside.
    // log: where a failed rotation is told (may be null).
    TrendRecorder(std::string path, std::vector<std::string> columns, long long maxBytes, Log* log = nullptr);
    ~TrendRecorder();
    TrendRecorder(const TrendRecorder&) = delete;
    TrendRecorder& operator=(const TrendRecorder&) = delete;

    void beginCycle(long long monotonicNs, long long wallClockMs);
    void set(std::size_t column, const std::string& value);
    // Writes the row; false when it could not be written whole (the disk
    // full), in which case nothing of it stays in the file.
    bool endCycle();

    // Rotations that could not move the file to FILE.1.
    long long failedRotations() const { return rotationFailures; }
    // Where an earlier run's record went at start; empty when there was none.
    const std::string& earlierRun() const { return setAsidePath; }

private:
    void setAsideEarlierRun();
    void createFile();
    void rotate();
    std::string path;
    std::string headerLine;
    long long limit;
    Log* log;
    int fd = -1;
    long long size = 0;
    bool headerWritten = false;
    bool torn = false;
    long long rotationFailures = 0;
    std::string setAsidePath;
    long long cycleNs = 0;
    long long cycleWallMs = 0;
    std::vector<std::string> cells;
};

} // namespace korvanegw

#endif
