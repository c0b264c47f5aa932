#ifndef KORVANE_SIM_SCENARIO_H
#define KORVANE_SIM_SCENARIO_H

#include <string>
#include <vector>

#include "simulator/model/Expectation.h"
#include "zobase/src/Variant.h"

namespace korvanesim {

// One timed change the host makes before the cycle at (or first after) atMs.
struct ScenarioEvent {
    enum Kind { SET, FORCE, UNFORCE };
    long long atMs;
    Kind kind;
    std::string variable; // host-wide name
    zobase::Variant value; // already in the variable's declared type (SET, FORCE)
    std::string label; // short text for the plot's event markers
};

struct Scenario {
    std::string fileName;
    std::string title;
    std::string unit; // of the temperatures, for the plot's axis
    long long periodMs = 0;
    long long cycles = 0;
    std::vector<std::string> record; // host-wide names, in column order
    std::vector<ScenarioEvent> events; // in time order; equal times keep file order
    std::vector<Expectation> expectations; // in file order
};

} // namespace korvanesim

#endif
