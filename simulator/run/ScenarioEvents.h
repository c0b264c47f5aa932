#ifndef KORVANE_SIM_SCENARIO_EVENTS_H
#define KORVANE_SIM_SCENARIO_EVENTS_H

#include <cstddef>
#include <vector>

#include "hostkit/CycleLoop.h"

namespace refhost {
class HostVariable;
} // namespace refhost

namespace korvanekit {
class BuiltHost;
}

namespace korvanesim {

struct Scenario;

// A scenario's "events" as an input source: each sets, forces or unforces
// its variable before the first cycle at or after its time.
class ScenarioEvents : public korvanekit::InputSource {
public:
    // Refuses (InputError at /events) a variable no one registered. The
    // scenario must outlive the source.
    ScenarioEvents(const korvanekit::BuiltHost& host, const Scenario& scenario);

    void applyDue(long long nowMs) override;

private:
    const Scenario& scenario;
    std::vector<refhost::HostVariable*> targets;
    std::size_t next = 0;
};

} // namespace korvanesim

#endif
