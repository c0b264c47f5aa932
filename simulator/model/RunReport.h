#ifndef KORVANE_SIM_RUN_REPORT_H
#define KORVANE_SIM_RUN_REPORT_H

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvanesim {

// What one mapped point of a replayed recording gave the run.
struct RecordedPointReport {
    std::string name;
    long long numbers = 0;
    long long texts = 0;
    long long firstMs = 0; // the run's time of its first and last number or text
    long long lastMs = 0;
    // Each text and each status cell met, as written, with its count; the
    // kinds beyond the first few are only counted.
    std::vector<std::pair<std::string, long long>> textsMet;
    std::vector<std::pair<std::string, long long>> statusesMet;
    long long otherStatuses = 0;
};

// What a replayed recording gave the run: the rows it read and the lines it
// passed over, and each mapped point's values.
struct RecordingReport {
    std::string file;
    long long originEpochMs = -1; // the run's 0 on the wall clock; -1: the file counts seconds
    long long linesBeforeHeader = 0;
    long long rows = 0;
    long long rowsUnmapped = 0; // of them, rows with nothing for a mapped point
    long long annotations = 0;
    long long repeatedHeaders = 0;
    long long emptyLines = 0;
    long long unreadFromLine = 0; // the run ended before this line's row; 0: the file was read to its end
    std::vector<RecordedPointReport> points;
};

// What a finished run did, for its summary.
struct RunReport {
    std::size_t instances = 0;
    long long cycles = 0;
    long long lastCycleMs = -1; // the virtual time of the last cycle run
    double wallSeconds = 0;
    std::map<std::string, unsigned long long> alertsScheduled; // by alert id
    std::map<std::string, unsigned long long> alertsCancelled;
    std::size_t alertHandles = 0;
    unsigned long long logLineCount = 0;
    std::vector<std::string> firstLogLines; // "LEVEL logic/instance: text"
    std::vector<RecordingReport> recordings; // the replayed recording, if any
};

} // namespace korvanesim

#endif
