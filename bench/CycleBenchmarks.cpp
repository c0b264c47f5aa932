/*
 * Measures the cost of one control cycle on several hosts: the full rig, the lean host,
 * hand-written cycles on the lean host, and a plain-int baseline. Each runner sets up its
 * variables for a mode, moves the virtual clock on, performs one untimed first cycle and then
 * hands the cycle to timeBatches. The two runners that drive the library's logic go on to count
 * its heap allocations. The virtual clock is shared by the runs and only moves forward here.
 */
#include <benchmark/benchmark.h>

#include <string>

#include <time.h>

#include "heap-counter/HeapCount.h"
#include "bench/LeanHost.h"
#include "bench/MapperRig.h"
#include "bench/PlainIntBaseline.h"
#include "bench/SameInterfaceBaseline.h"
#include "bench/Registration.h"
#include "reference-host/VirtualClock.h"
#include "zologics/Korvane/EntryPoints.h"

namespace bench {

namespace {

constexpr long long STEP_DUE_ADVANCE_MS = 5001;
constexpr int COUNTED_CYCLES = 1000;
// The two clock reads around a batch are spread over this many cycles. The reported time is that
// of a batch, so 250 microseconds mean 250 nanoseconds per cycle.
constexpr int CYCLES_PER_ITERATION = 1000;

// CPU time of the calling thread, so time spent waiting or preempted is not included.
double threadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Virtual time races ahead by seconds per cycle when a step is due, and the
// framework's wall clock is that virtual clock: each iteration times a batch
// of cycles on the thread's CPU clock instead, the same way in every mode.
template <typename Cycle> void timeBatches(benchmark::State& state, bool stepDue, Cycle cycle) {
    for (auto _ : state) {
        // The clock advance lies inside the measured span, so modes with a step due carry its
        // small cost too. The result counts only for benchmarks registered with UseManualTime.
        const double begin = threadCpuSeconds();
        for (int i = 0; i < CYCLES_PER_ITERATION; ++i) {
            if (stepDue) {
                refhost::virtualclock::advanceMs(STEP_DUE_ADVANCE_MS);
            }
            cycle();
        }
        state.SetIterationTime(threadCpuSeconds() - begin);
    }
    state.counters["cycles_per_iteration"] = CYCLES_PER_ITERATION;
}

// Expects a logic that has already run its first cycle, so that allocations made once at the start
// do not enter the average.
void countAllocations(benchmark::State& state, bool stepDue, zobase::zologic::IControlLogic& logic) {
    heapcount::start();
    for (int i = 0; i < COUNTED_CYCLES; ++i) {
        if (stepDue) {
            refhost::virtualclock::advanceMs(STEP_DUE_ADVANCE_MS);
        }
        logic.callLogic();
    }
    const heapcount::Totals totals = heapcount::stop();
    state.counters["allocs_per_cycle"] = static_cast<double>(totals.allocations) / COUNTED_CYCLES;
}

void runCycle(benchmark::State& state, const MapperMode& mode, int partners) {
    MapperRig rig(1, partners);
    rig.create();
    rig.apply(mode);
    zobase::zologic::IControlLogic& logic = *rig.logics.front();
    // The first step after construction jumps to the target; measure the steady state.
    refhost::virtualclock::advanceMs(STEP_DUE_ADVANCE_MS);
    logic.callLogic();

    timeBatches(state, mode.stepDue, [&logic] { logic.callLogic(); });
    countAllocations(state, mode.stepDue, logic);
}

// The same cycle on the lean host: what remains is the library's own cost.
void runLeanCycle(benchmark::State& state, const MapperMode& mode) {
    // Declared before the logics so that it is destroyed after them; they are created against this
    // manager.
    LeanManager manager;
    const zobase::zologic::LogicConfig config = makeMapperConfig(1, 0);
    const MapperRig::Logics logics = getLogicFactory()->createLogicInstances(config, manager);
    // The mode's values can be written only after the instances exist: find returns null for a
    // name that has not been registered, and the result is used directly.
    for (const auto& setting : modeValues(mode)) {
        manager.store.find(hostName(0, setting.first))->hostWrite(zobase::Variant(setting.second));
    }
    zobase::zologic::IControlLogic& logic = *logics.front();
    refhost::virtualclock::advanceMs(STEP_DUE_ADVANCE_MS);
    logic.callLogic();

    timeBatches(state, mode.stepDue, [&logic] { logic.callLogic(); });
    countAllocations(state, mode.stepDue, logic);
}

// The same host and variables, driven by a hand-written cycle instead.
template <typename Hand> void runHandCycle(benchmark::State& state, const MapperMode& mode) {
    LeanManager manager;
    const zobase::zologic::LogicConfig config = makeMapperConfig(1, 0);
    // No library instance is created here, so nothing else would register the variables. This has
    // to come before the lookups by name below.
    for (const auto& entry : config.instances.front().section.variables) {
        manager.store.registerVariable(entry.second.info);
    }
    for (const auto& setting : modeValues(mode)) {
        manager.store.find(hostName(0, setting.first))->hostWrite(zobase::Variant(setting.second));
    }
    Hand hand(manager, hostName(0, ""));
    refhost::virtualclock::advanceMs(STEP_DUE_ADVANCE_MS);
    hand.cycle();

    // Only time is measured for the hand-written cycles; they report no allocation counter.
    timeBatches(state, mode.stepDue, [&hand] { hand.cycle(); });
}

void runBaseline(benchmark::State& state, const MapperMode& mode) {
    PlainVariables variables;
    variables.valueMode = mode.valueMode;
    variables.errorMode = mode.errorMode;
    variables.smoothing = mode.smoothing;
    variables.calibration = mode.calibration;
    variables.manualValue = 150;
    variables.manualError = 4;
    variables.inputValue = 212;
    variables.inputError = 0;
    MutexPlainHost concrete(variables);
    PlainHost& host = *makeOpaque(&concrete);
    PlainSmoothing smoothing;
    long long nowMs = STEP_DUE_ADVANCE_MS;
    // The first cycle stays outside the timing, as in the other runners.
    plainCycle(host, variables, smoothing, nowMs);

    // The baseline's own time moves along with the virtual clock it does not read.
    const long long step = mode.stepDue ? STEP_DUE_ADVANCE_MS : 0;
    // nowMs is captured by reference and keeps rising across batches: with a step due it is 5001
    // in the first cycle, then 10002, 15003 and so on. Otherwise it stays at 5001.
    timeBatches(state, mode.stepDue, [&] {
        nowMs += step;
        plainCycle(host, variables, smoothing, nowMs);
    });
    // Keeps the compiler from dropping the cycles' writes as unused.
    benchmark::DoNotOptimize(variables);
}

} // namespace

void registerCycleBenchmarks() {
    for (int m = 0; m < MODE_COUNT; ++m) {
        // The closures below capture this reference and refer to the element of MODES itself, not
        // to a loop variable, so they stay valid when the benchmarks run later.
        const MapperMode& mode = MODES[m];
        benchmark::RegisterBenchmark((std::string("cycle/") + mode.name).c_str(),
                                     [&mode](benchmark::State& state) { runCycle(state, mode, 0); })
            ->UseManualTime();
        benchmark::RegisterBenchmark((std::string("baseline/") + mode.name).c_str(),
                                     [&mode](benchmark::State& state) { runBaseline(state, mode); })
            ->UseManualTime();
        benchmark::RegisterBenchmark((std::string("lean/") + mode.name).c_str(),
                                     [&mode](benchmark::State& state) { runLeanCycle(state, mode); })
            ->UseManualTime();
        benchmark::RegisterBenchmark(
            (std::string("hand/") + mode.name).c_str(),
            [&mode](benchmark::State& state) { runHandCycle<HandMapper>(state, mode); })
            ->UseManualTime();
        benchmark::RegisterBenchmark(
            (std::string("checked_hand/") + mode.name).c_str(),
            [&mode](benchmark::State& state) { runHandCycle<CheckedHandMapper>(state, mode); })
            ->UseManualTime();
    }
    // Only the partner count varies, with the mode fixed to the first one; partners/0 therefore
    // repeats that mode's cycle benchmark. The count is captured by value because the loop
    // variable is gone by the time the benchmark runs.
    for (int partners : {0, 4, 16}) {
        benchmark::RegisterBenchmark(
            ("partners/" + std::to_string(partners)).c_str(),
            [partners](benchmark::State& state) { runCycle(state, MODES[0], partners); })
            ->UseManualTime();
    }
}

} // namespace bench
