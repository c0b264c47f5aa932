#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/RatioReport.h"
#include "bench/Registration.h"

int main(int argc, char** argv) {
    bench::registerCycleBenchmarks();
    bench::registerConversionBenchmarks();
    bench::registerScaleBenchmarks();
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
