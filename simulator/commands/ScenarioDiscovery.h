#ifndef KORVANE_SIM_SCENARIO_DISCOVERY_H
#define KORVANE_SIM_SCENARIO_DISCOVERY_H

#include <string>
#include <vector>

namespace korvanesim {

// A scenario file to run, or a path that korvane-sim test reports as an
// ERROR without running it (a folder it cannot read, a named file that is no
// regular file).
struct FoundScenario {
    std::string path;
    std::string error; // empty: run it
    // What places it in a shard: its path relative to the folder it was found
    // under, or the file's own name when it was given directly.
    std::string key;
};

// The scenario files the paths name, folders searched in name order for
// files whose names end in "scenario.json" (hidden ones, and anything but
// regular files, skipped); each file once, and each folder once, so a
// symbolic link back up the tree is passed over. Refuses (InputError) a path
// that does not exist and a folder without a scenario.
std::vector<FoundScenario> findScenarios(const std::vector<std::string>& paths);

} // namespace korvanesim

#endif
