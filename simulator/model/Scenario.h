#ifndef KORVANE_SIM_SCENARIO_H
#define KORVANE_SIM_SCENARIO_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulator/model/CycleTimes.h"
#include "simulator/model/EventValue.h"
#include "simulator/model/Expectation.h"
#include "simulator/model/Tolerance.h"

namespace korvanesim {

// One timed change the host makes before the cycle at (or first after) atMs.
struct ScenarioEvent {
    enum Kind { SET, FORCE, UNFORCE };
    long long atMs;
    Kind kind;
    std::string variable; // host-wide name
    EventValue value; // already in the variable's declared type (SET, FORCE)
    std::string label; // short text for the plot's event markers
};

struct TrendInput;

struct Scenario {
    std::string fileName;
    std::string title;
    std::string unit; // of the temperatures, for the plot's axis
    long long periodMs = 0;
    long long cycles = 0;
    // When each of the cycles comes; what every time in the scenario is checked against.
    CycleTimes times;
    std::vector<std::string> record; // host-wide names, in column order
    std::vector<ScenarioEvent> events; // in time order; equal times keep file order
    std::vector<Expectation> expectations; // in file order
    // The recording replayed beside the events; null without one.
    std::shared_ptr<const TrendInput> trend;
    // The recording's clock column times the cycles, one a row, and its first
    // reading is the virtual clock's start.
    bool cyclesFollowClock = false;
    long long firstClockNs = 0;
    // The golden trace: the file "reference" names, or the one beside the
    // scenario by the fixed rule (referenceNamed false), which may not exist.
    std::string reference;
    bool referenceNamed = false;
    // Per recorded variable, what replaces the command line's tolerance.
    std::map<std::string, ToleranceOverride> tolerances;
};

} // namespace korvanesim

#endif
