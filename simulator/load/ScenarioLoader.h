#ifndef KORVANE_SIM_SCENARIO_LOADER_H
#define KORVANE_SIM_SCENARIO_LOADER_H

#include <string>

#include <boost/optional.hpp>

#include "simulator/model/Scenario.h"

namespace korvanekit {
class JsonDocument;
struct LoadedConfig;
}

namespace korvanesim {

// Checks every name, value and time against the configuration; throws
// InputError naming the file and the JSON pointer of the offending element.
Scenario loadScenario(const korvanekit::JsonDocument& document, const korvanekit::LoadedConfig& config);

// The configuration file the scenario names with "config", relative to the
// scenario file; none when it names none (the bundled default then).
boost::optional<std::string> namedConfig(const korvanekit::JsonDocument& scenario);

// The golden trace beside a scenario file: "x-scenario.json" gives
// "x-scenario.trace.csv" (any other name: the name with ".trace.csv" added).
std::string referenceBeside(const std::string& scenarioFile);

} // namespace korvanesim

#endif
