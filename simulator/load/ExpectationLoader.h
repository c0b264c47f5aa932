#ifndef KORVANE_SIM_EXPECTATION_LOADER_H
#define KORVANE_SIM_EXPECTATION_LOADER_H

#include <vector>

#include "simulator/model/CycleTimes.h"
#include "simulator/model/Expectation.h"

namespace korvanekit {
class JsonNode;
struct LoadedConfig;
}

namespace korvanesim {

// What of the scenario an expectation is checked against.
struct ExpectationContext {
    const korvanekit::LoadedConfig& config;
    CycleTimes times;
    std::vector<long long> eventTimesMs; // the "events" list, in file order
};

// Reads the scenario's "expect" list. Refuses (InputError with the JSON
// pointer) names the configuration does not describe, values that do not fit
// the variable's type, and any check that no cycle of the run could decide.
std::vector<Expectation> loadExpectations(const korvanekit::JsonNode& list, const ExpectationContext& context);

} // namespace korvanesim

#endif
