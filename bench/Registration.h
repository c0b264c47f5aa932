#ifndef BENCH_REGISTRATION_H
#define BENCH_REGISTRATION_H

namespace bench {

// Each group registers its benchmarks; main calls them in report order.
void registerCycleBenchmarks();
void registerConversionBenchmarks();
void registerScaleBenchmarks();
void registerRoomScaleBenchmarks();

} // namespace bench

#endif
