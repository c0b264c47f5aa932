#ifndef KORVANE_SIM_CYCLE_SINK_H
#define KORVANE_SIM_CYCLE_SINK_H

namespace korvanesim {

// Told about every cycle of a run once all logics have been called in it.
class CycleSink {
public:
    virtual ~CycleSink() = default;
    // Before the first cycle.
    virtual void runStarted() {}
    // cycle counts from 0; nowMs is its virtual time since the run's start.
    virtual void cycleDone(long long cycle, long long nowMs) = 0;
    // After the last cycle, not after a cycle that threw.
    virtual void runFinished() {}
};

} // namespace korvanesim

#endif
