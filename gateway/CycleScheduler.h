#ifndef KORVANE_GATEWAY_CYCLE_SCHEDULER_H
#define KORVANE_GATEWAY_CYCLE_SCHEDULER_H

#include <functional>

namespace korvanegw {

// Cycles against absolute deadlines start + k * period on the real
// CLOCK_MONOTONIC, so that nothing drifts. A cycle that ends past the next
// deadline is an overrun: counted, and the cycles whose deadlines passed are
// skipped, never run in a burst to catch up.
//
// One thread calls waitForNext and finished; nothing here locks.
class CycleScheduler {
public:
    // nowNs: the real clock; sleepUntilNs: false when woken early (a signal).
    CycleScheduler(long long periodMs, std::function<long long()> nowNs,
                   std::function<bool(long long)> sleepUntilNs);

    // Waits for the next deadline. False when woken before it (the caller
    // checks whether to stop and calls again); true with the cycle's start.
    bool waitForNext(long long& startNs);
    // After the cycle's work: the deadlines it passed are missed cycles.
    // Returns how many were skipped (0 on time).
    long long finished();

    // The deadline the next waitForNext waits for, once a cycle has finished.
    long long nextDeadlineNs() const { return nextNs; }
    long long cycles() const { return cycleCount; }
    long long overruns() const { return overrunCount; }
    long long skipped() const { return skippedCount; }

private:
    long long periodNs;
    std::function<long long()> now;
    std::function<bool(long long)> sleepUntil;
    long long nextNs = 0;
    bool started = false;
    long long cycleCount = 0;
    long long overrunCount = 0;
    long long skippedCount = 0;
};

} // namespace korvanegw

#endif
