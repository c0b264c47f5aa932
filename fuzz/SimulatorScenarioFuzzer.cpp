// The simulator's scenario loader on arbitrary file contents, checked against
// the example configurations: it either yields a scenario whose every name,
// value and time fits the configuration, or an InputError naming the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "PairedIndex.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "hostkit/InputError.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace {

using korvanefuzz::pairedIndex;

const char* const FILE_NAME = "fuzz-scenario.json";

// The examples are loaded once, on the first call, and the returned reference stays good for the
// rest of the run. Loading happens outside the target's try block, so an example that fails to
// load is not mistaken for a refused input.
const std::vector<korvanekit::LoadedConfig>& configurations() {
    static const std::vector<korvanekit::LoadedConfig> loaded = [] {
        std::vector<korvanekit::LoadedConfig> configs;
        // The macro must expand to a string literal, since it is joined to the file name by
        // literal concatenation.
        for (const char* file :
             {KORVANE_FUZZ_EXAMPLES "/default-config.json", KORVANE_FUZZ_EXAMPLES "/two-rooms-config.json"}) {
            configs.push_back(korvanekit::loadConfig(korvanekit::JsonDocument::fromFile(file)));
        }
        return configs;
    }();
    return loaded;
}

// A value the loader lets through lies within the min and max its variable declares.
void checkWithinLimits(zobase::Type type, const zobase::Variant& value,
                       const korvanekit::DeclaredLimits& limits, const std::string& name) {
    if (!korvanekit::isDigitType(type)) {
        return;
    }
    const bool isSigned = type == zobase::T_INT || type == zobase::T_LONGLONG;
    // Both digits come back as long long, so unsigned types are cast back before comparing.
    // Otherwise 2^64-1 would read as -1 and count as below 1.
    auto below = [isSigned](const zobase::Variant& a, const zobase::Variant& b) {
        const long long x = zobase::getVariantAsDigit(a);
        const long long y = zobase::getVariantAsDigit(b);
        return isSigned ? x < y : static_cast<unsigned long long>(x) < static_cast<unsigned long long>(y);
    };
    // Each comparison is a negated "below", so a value equal to its limit passes.
    FUZZ_CHECK(!limits.min || !below(value, *limits.min), name + " below its min");
    FUZZ_CHECK(!limits.max || !below(*limits.max, value), name + " above its max");
}

void check(const korvanesim::Scenario& scenario, const korvanekit::LoadedConfig& config) {
    // A positive period is established here because the event loop divides by it.
    FUZZ_CHECK(scenario.periodMs > 0 && scenario.cycles >= 1, "period or cycles");
    FUZZ_CHECK(!scenario.record.empty(), "nothing recorded");
    for (const std::string& name : scenario.record) {
        FUZZ_CHECK(config.typeOf(name) != nullptr, name);
    }
    // Starting from 0 also rejects a negative time on the first event; events at the same time are
    // allowed.
    long long previous = 0;
    for (const korvanesim::ScenarioEvent& event : scenario.events) {
        FUZZ_CHECK(event.atMs >= previous, "events out of time order");
        previous = event.atMs;
        // The division gives the event's cycle, counted from 0. With a period of 100 and 5 cycles,
        // 499 falls in cycle 4 and passes, while 500 gives 5 and fails.
        FUZZ_CHECK(event.atMs / scenario.periodMs < scenario.cycles, "an event after the last cycle");
        const zobase::Type* type = config.typeOf(event.variable);
        FUZZ_CHECK(type != nullptr, event.variable);
        // An UNFORCE event's value is not looked at; for other kinds the alternative is checked
        // before the value is compared as a digit.
        if (event.kind != korvanesim::ScenarioEvent::UNFORCE) {
            FUZZ_CHECK(event.value.get().which() == pairedIndex(*type), event.variable);
            // A description without a min or a max has no entry.
            const korvanekit::DeclaredLimits* limits = config.limitsOf(event.variable);
            if (limits != nullptr) {
                checkWithinLimits(*type, event.value.get(), *limits, event.variable);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The same text is tried against each configuration, and a refusal under one does not end the
    // loop. Only InputError is caught, so another exception type leaves the target.
    for (const korvanekit::LoadedConfig& config : configurations()) {
        try {
            const korvanekit::JsonDocument document(FILE_NAME, text);
            check(korvanesim::loadScenario(document, config), config);
        } catch (const korvanekit::InputError& error) {
            FUZZ_CHECK(korvanefuzz::startsWith(error.what(), FILE_NAME), error.what());
        }
    }
    return 0;
}
