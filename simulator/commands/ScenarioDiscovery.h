#ifndef KORVANE_SIM_SCENARIO_DISCOVERY_H
#define KORVANE_SIM_SCENARIO_DISCOVERY_H

#include <string>
#include <vector>

#include "simulator/commands/ShardSelection.h"

namespace korvanesim {

// The scenario files the paths name, folders searched in name order for
// files whose names end in "scenario.json" (hidden ones skipped); each file
// once. Refuses (InputError) a path that does not exist and a folder
// without a scenario.
std::vector<std::string> findScenarios(const std::vector<std::string>& paths);
// The same, each with the key that places it in a shard: its path relative
// to the folder it was found under, or the file's name when given directly.
std::vector<ShardCandidate> findScenarioCandidates(const std::vector<std::string>& paths);

} // namespace korvanesim

#endif
