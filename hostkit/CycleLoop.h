#ifndef KORVANE_KIT_CYCLE_LOOP_H
#define KORVANE_KIT_CYCLE_LOOP_H

#include <string>
#include <vector>

namespace korvanekit {

class BuiltHost;
class CycleSink;

// Writes inputs into a built host between cycles: a scenario's hand-written
// events today; a recorded trend replayed is another such source.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Applies, in their order, the inputs due at or before nowMs not applied
    // yet; called once before every cycle with nowMs rising.
    virtual void applyDue(long long nowMs) = 0;
};

// Times the cycles when they do not come every periodMs: a recording whose
// clock column holds each cycle's reading.
class CycleClock {
public:
    virtual ~CycleClock() = default;
    // The virtual time of the next cycle: nanoseconds since the run's start,
    // and the same in milliseconds (truncated). Called once before each cycle,
    // before the sources; it does not move on until they have applied.
    virtual void nextCycleTime(long long& sinceStartNs, long long& nowMs) = 0;
};

// Cycle k runs at k * periodMs of virtual time, k from 0 to cycles - 1, or
// at the times clock gives.
struct CyclePlan {
    long long periodMs = 0;
    long long cycles = 0;
    std::string source; // the file the plan comes from, for messages
    CycleClock* clock = nullptr;
};

// One host driven by a loop: its input sources and its sinks.
struct Lane {
    BuiltHost* host;
    std::vector<InputSource*> sources;
    std::vector<CycleSink*> sinks;
};

// Refuses (InputError naming plan.source) a plan whose last cycle the
// virtual clock cannot hold after startNs, or one without a cycle.
void requireClockRange(const CyclePlan& plan, long long startNs);

// Drives a built host cycle by cycle in virtual time. Each cycle: the clock
// is set to host.startNs() + k * periodMs, every source applies what is due
// (sources in the order given), every logic's callLogic runs in instance
// order, and every sink is told, in the order given: the host's news (alerts
// scheduled, lines logged), then the cycle. A logic that throws
// ends the run with an InputError naming the configuration's instance, the
// cycle's time and plan.source.
class CycleLoop {
public:
    CycleLoop(BuiltHost& host, const CyclePlan& plan);

    // Runs the whole plan; returns its wall-clock seconds.
    double run(const std::vector<InputSource*>& sources, const std::vector<CycleSink*>& sinks);

private:
    BuiltHost& host;
    CyclePlan plan;
};

// Drives several hosts cycle by cycle on the one virtual clock, as CycleLoop
// drives one: in each cycle the clock is set once, then each lane in the
// given order applies its sources, calls its logics and tells its sinks. The
// hosts must have been built at the same start. Returns the wall-clock seconds.
double runLockstep(const CyclePlan& plan, const std::vector<Lane>& lanes);

} // namespace korvanekit

#endif
