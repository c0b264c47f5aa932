/*
 * Measures how building and cycling mappers scale with their number. Each count is registered
 * twice, once for creation and once for cycling, and the benchmark bodies run later, when the
 * framework calls them. Heap figures come from separate counted passes outside the timed loops, so
 * counting doesn't disturb the times.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "heap-counter/HeapCount.h"
#include "bench/HostAttribution.h"
#include "bench/MapperRig.h"
#include "bench/Registration.h"

namespace bench {

namespace {

const int INSTANCE_COUNTS[] = {1, 100, 10000};

// The library's own heap for building `instances` mappers: host calls run
// with counting paused, and every host variable exists beforehand.
void measureCreationHeap(benchmark::State& state, MapperRig& rig, int instances) {
    AttributingManager through(rig.manager);
    // Taken before creation and compared after destruction; a grown store means host variables
    // were made along the way, and the heap figures are then not reported.
    const std::size_t hostVariables = rig.manager.store().variables().size();
    heapcount::start();
    rig.create(&through);
    const heapcount::Totals created = heapcount::stop();
    heapcount::start();
    rig.destroy();
    const heapcount::Totals destroyed = heapcount::stop();
    if (rig.manager.store().variables().size() != hostVariables) {
        state.SkipWithError("the host store grew while creating the logics");
        return;
    }
    state.counters["instances"] = instances;
    state.counters["heap_B_per_instance"] = static_cast<double>(created.liveBytes()) / instances;
    state.counters["allocated_B_per_instance"] = static_cast<double>(created.bytesAllocated) / instances;
    state.counters["allocs_per_instance"] = static_cast<double>(created.allocations) / instances;
    // Adds the net change of both passes, so the result is zero when destruction gives back all
    // that creation kept.
    state.counters["heap_B_left_after_destroy"] =
        static_cast<double>(created.liveBytes() + destroyed.liveBytes());
}

// Pausing the timers costs system calls under the virtual clock, so the
// logics of many iterations are released together, about 10,000 at a time.
void runCreate(benchmark::State& state, int instances) {
    MapperRig rig(instances, 0);
    measureCreationHeap(state, rig, instances);
    // One instance gives batches of 10000, 100 give 100 and 10000 give 1; the max keeps the batch
    // at one or more for larger counts.
    const std::size_t batch = std::max(1, 10000 / instances);
    std::vector<MapperRig::Logics> kept;
    // Reserved up front so that the vector doesn't reallocate inside the timed loop.
    kept.reserve(batch);
    for (auto _ : state) {
        kept.push_back(rig.build());
        if (kept.size() == batch) {
            state.PauseTiming();
            kept.clear();
            state.ResumeTiming();
        }
    }
}

void runCycleAll(benchmark::State& state, int instances) {
    MapperRig rig(instances, 0);
    rig.create();
    rig.apply(MODES[1]);
    // One untimed cycle runs first, so the effects of applying the mode don't fall into the
    // measurement.
    rig.cycleAll();
    for (auto _ : state) {
        rig.cycleAll();
    }
    heapcount::start();
    rig.cycleAll();
    const heapcount::Totals totals = heapcount::stop();
    state.counters["instances"] = instances;
    state.counters["allocs_per_instance"] = static_cast<double>(totals.allocations) / instances;
}

} // namespace

void registerScaleBenchmarks() {
    for (int instances : INSTANCE_COUNTS) {
        // The count is captured by value because the benchmark runs after this loop has ended.
        benchmark::RegisterBenchmark(("scale/create/" + std::to_string(instances)).c_str(),
                                     [instances](benchmark::State& state) { runCreate(state, instances); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (int instances : INSTANCE_COUNTS) {
        benchmark::RegisterBenchmark(("scale/cycle/" + std::to_string(instances)).c_str(),
                                     [instances](benchmark::State& state) { runCycleAll(state, instances); })
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace bench
