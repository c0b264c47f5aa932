#ifndef BENCH_RATIO_REPORT_H
#define BENCH_RATIO_REPORT_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// Prints the usual console lines and keeps each run's CPU time and counters
// for the summary. CPU time is used throughout: the reference host makes
// CLOCK_MONOTONIC virtual, so the wall-clock column follows virtual time.
class RatioReport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Ratios against the baselines, goals, per-copy and per-instance figures.
    void printSummary(std::ostream& out) const;

private:
    struct Result {
        double cpuNs = 0;
        bool isMedian = false;
        std::map<std::string, double> counters;
    };
    const Result* find(const std::string& name) const;
    std::map<std::string, Result> results;
    std::vector<std::string> order;
};

} // namespace bench

#endif
