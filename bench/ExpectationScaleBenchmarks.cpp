// The expectation evaluator over a long run with many checks: its cost
// should grow with the cycles plus the checks, not with their product.
#include <benchmark/benchmark.h>

#include "simulator/run/ExpectationEvaluator.h"

namespace {

using korvanesim::Expectation;
using korvanesim::ExpectationEvaluator;

// `checks` checks of one value at times spread over `cycles` one-second cycles.
void atChecksOverALongRun(benchmark::State& state) {
    const long long cycles = state.range(0);
    const long long checks = state.range(1);
    std::vector<Expectation> expectations;
    for (long long i = 0; i < checks; ++i) {
        Expectation e;
        e.kind = Expectation::EQUALS;
        e.variable = "room1.t.out";
        e.type = zobase::T_INT;
        e.value = zobase::Variant(0);
        e.fromMs = e.toMs = (i * cycles / checks) * 1000;
        e.firstCycleOnly = true;
        expectations.push_back(e);
    }
    for (auto _ : state) {
        ExpectationEvaluator evaluator(expectations);
        std::vector<zobase::Variant> values(1, zobase::Variant(0));
        for (long long cycle = 0; cycle < cycles; ++cycle) {
            evaluator.cycle(cycle * 1000, values);
        }
        evaluator.finish();
        benchmark::DoNotOptimize(evaluator.failures());
    }
    state.counters["cycles_per_s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(atChecksOverALongRun)->Args({1000000, 1000})->Args({1000000, 10000})->Unit(benchmark::kMillisecond);

} // namespace
