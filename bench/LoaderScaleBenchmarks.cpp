// korvane-sim's loaders on generated scenarios of growing length: the time
// per event stays the same from ten thousand to a million events, so a
// scenario file costs in proportion to its size.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"

namespace {

// One event a second, cycling through the kinds a scenario has, against the
// default configuration.
std::string scenarioText(long long events) {
    std::string text = "{\"title\": \"generated\", \"period\": 1, \"cycles\": " + std::to_string(events) +
                       ",\n \"record\": [\"sensor.room1.t\", \"room1.t.out\"],\n \"events\": [\n";
    for (long long i = 0; i < events; ++i) {
        const std::string at = "{\"at\": " + std::to_string(i) + ", ";
        switch (i % 4) {
        case 0:
            text += at + "\"set\": \"sensor.room1.t\", \"value\": " + std::to_string(150 + i % 100) + "}";
            break;
        case 1:
            text += at + "\"force\": \"room1.t.out\", \"value\": \"" + std::to_string(200 + i % 50) + "\"}";
            break;
        case 2:
            text += at + "\"unforce\": \"room1.t.out\", \"note\": \"released\"}";
            break;
        default:
            text += at + "\"mode\": \"value\", \"instance\": \"room1\", \"to\": \"hold\"}";
            break;
        }
        text += i + 1 < events ? ",\n" : "\n";
    }
    return text + "]}\n";
}

const std::string& cachedScenario(long long events) {
    static std::map<long long, std::string> texts;
    auto it = texts.find(events);
    if (it == texts.end()) {
        it = texts.emplace(events, scenarioText(events)).first;
    }
    return it->second;
}

const korvanekit::LoadedConfig& defaultConfig() {
    static const korvanekit::LoadedConfig config = korvanekit::loadConfig(
        korvanekit::JsonDocument::fromFile(KORVANE_EXAMPLES_DIR "/default-config.json"));
    return config;
}

void setCounters(benchmark::State& state, const std::string& text) {
    const double events = static_cast<double>(state.range(0));
    state.counters["events"] = events;
    state.counters["s_per_event"] = benchmark::Counter(
        events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// JSON text to the document: syntax, the duplicate-key check, the values.
void BM_ParseScenario(benchmark::State& state) {
    const std::string& text = cachedScenario(state.range(0));
    for (auto _ : state) {
        korvanekit::JsonDocument document("generated.json", text);
        benchmark::DoNotOptimize(document.root().raw().size());
    }
    setCounters(state, text);
}

// The whole load: parsing, then every name, value and time checked against
// the configuration and the events put in time order.
void BM_LoadScenario(benchmark::State& state) {
    const std::string& text = cachedScenario(state.range(0));
    const korvanekit::LoadedConfig& config = defaultConfig();
    for (auto _ : state) {
        korvanesim::Scenario scenario =
            korvanesim::loadScenario(korvanekit::JsonDocument("generated.json", text), config);
        benchmark::DoNotOptimize(scenario.events.data());
    }
    setCounters(state, text);
}

} // namespace

BENCHMARK(BM_ParseScenario)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScenario)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
