#ifndef KORVANE_SIM_SCENARIO_DISCOVERY_H
#define KORVANE_SIM_SCENARIO_DISCOVERY_H

#include <string>
#include <vector>

namespace korvanesim {

// The scenario files the paths name, folders searched in name order for
// files whose names end in "scenario.json" (hidden ones skipped); each file
// once. Refuses (InputError) a path that does not exist and a folder
// without a scenario.
std::vector<std::string> findScenarios(const std::vector<std::string>& paths);

} // namespace korvanesim

#endif
