#ifndef KORVANE_KIT_CYCLE_LOOP_H
#define KORVANE_KIT_CYCLE_LOOP_H

#include <string>
#include <utility>
#include <vector>

#include "hostkit/HostNews.h"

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

// The one text every host shows for an instance whose callLogic threw:
// "the instance NAME failed in its cycle at T s: WHAT".
std::string logicFailureText(const std::string& instance, long long nowMs, const std::string& thrown);

// One cycle of one or more hosts, for a loop in virtual time and for a live
// scheduler alike: per lane in the given order, the sources apply what is
// due at nowMs, every logic's callLogic runs in instance order, and the
// sinks are told the host's news, the instances that threw, then the cycle.
// A logic that throws is that instance's failure, not the run's: the other
// instances and the following cycles go on, and the sinks hear of it
// (logicFailed). The caller sets the plug-in's clock before each step and
// calls step from one thread; the lanes' hosts, sources and sinks must
// outlive the stepper. What a source or sink throws goes to the caller.
class CycleStepper {
public:
    explicit CycleStepper(std::vector<Lane> lanes);
    void started();
    void step(long long cycle, long long nowMs);
    void finished();

private:
    std::vector<Lane> lanes;
    std::vector<HostNews::Alert> alerts;
    std::vector<HostNews::Line> lines;
    std::vector<std::pair<std::size_t, std::string>> failures;
};

// Refuses (InputError naming plan.source) a plan whose last cycle the
// virtual clock cannot hold after startNs, or one without a cycle.
void requireClockRange(const CyclePlan& plan, long long startNs);

// Drives a built host cycle by cycle in virtual time: the clock is set to
// host.startNs() + k * periodMs (or what plan.clock gives), then one
// CycleStepper step runs the cycle.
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
