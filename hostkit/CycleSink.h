#ifndef KORVANE_KIT_CYCLE_SINK_H
#define KORVANE_KIT_CYCLE_SINK_H

#include <cstddef>
#include <string>

namespace korvanekit {

// Told about every cycle of a run once all logics have been called in it.
class CycleSink {
public:
    virtual ~CycleSink() = default;
    // Before the first cycle.
    virtual void runStarted() {}
    // Before cycleDone, each alert the library scheduled and each line it
    // logged during the cycle (the first cycle: and while the logics were
    // built), at the cycle's time; the alerts first, each kind in its order.
    // instance is empty for a logic-wide alert; text is "logic/instance: text".
    virtual void alertScheduled(long long /*nowMs*/, const std::string& /*alertId*/,
                                const std::string& /*instance*/) {}
    virtual void logLine(long long /*nowMs*/, const std::string& /*level*/, const std::string& /*text*/) {}
    // After the news, before cycleDone: each instance (its index in the
    // configuration) that threw from its callLogic in the cycle, with the
    // one text every host shows for it (logicFailureText).
    virtual void logicFailed(long long /*nowMs*/, std::size_t /*instance*/, const std::string& /*text*/) {}
    // cycle counts from 0; nowMs is its virtual time since the run's start.
    virtual void cycleDone(long long cycle, long long nowMs) = 0;
    // After the last cycle, not after a cycle that threw.
    virtual void runFinished() {}
};

} // namespace korvanekit

#endif
