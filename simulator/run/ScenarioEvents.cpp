/*
 * Resolves each event's variable up front, then walks the events once with a cursor that only
 * moves forward as cycles ask for what is due.
 */
#include "simulator/run/ScenarioEvents.h"

#include "reference-host/Manager.h"
#include "hostkit/InputError.h"
#include "simulator/model/Scenario.h"
#include "hostkit/HostBuilder.h"

namespace korvanesim {

ScenarioEvents::ScenarioEvents(const korvanekit::BuiltHost& host, const Scenario& run) : scenario(run) {
    targets.reserve(scenario.events.size());
    for (const ScenarioEvent& event : scenario.events) {
        targets.push_back(&host.registered(event.variable, scenario.fileName + ": /events"));
    }
}

void ScenarioEvents::applyDue(long long nowMs) {
    // Events must be in ascending time, as the first one not yet due stops the loop. With cycles
    // at 0 and 1000 ms, an event at 500 is applied at 1000.
    for (; next < scenario.events.size() && scenario.events[next].atMs <= nowMs; ++next) {
        const ScenarioEvent& event = scenario.events[next];
        refhost::HostVariable& variable = *targets[next];
        switch (event.kind) {
        case ScenarioEvent::SET:
            variable.hostWrite(event.value.get());
            break;
        case ScenarioEvent::FORCE:
            variable.forceTo(event.value.get());
            break;
        case ScenarioEvent::UNFORCE:
            variable.unforce();
            break;
        }
    }
}

} // namespace korvanesim
