/*
 * Registers the benchmark groups, runs those the command line selects and prints a summary of the
 * collected results. The virtual clock is enabled before anything else, and an unrecognized
 * argument ends the program with 1 before any benchmark runs.
 */
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/RatioReport.h"
#include "bench/Registration.h"
#include "reference-host/VirtualClock.h"

int main(int argc, char** argv) {
    // The cycles' smoothing steps are due when the benchmarks move the clock.
    refhost::virtualclock::enable();
    bench::registerCycleBenchmarks();
    bench::registerConversionBenchmarks();
    bench::registerScaleBenchmarks();
    bench::registerRoomScaleBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    report.printSummary(std::cout);
    benchmark::Shutdown();
    return 0;
}
