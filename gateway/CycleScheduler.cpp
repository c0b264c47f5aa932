/*
 * Paces a repeated cycle: waitForNext holds until the deadline and finished moves that deadline
 * on, so each successful wait needs one call of finished after the work.
 */
#include "gateway/CycleScheduler.h"

namespace korvanegw {

CycleScheduler::CycleScheduler(long long periodMs, std::function<long long()> nowNs,
                               std::function<bool(long long)> sleepUntilNs)
    : periodNs(periodMs * 1000000LL), now(std::move(nowNs)), sleepUntil(std::move(sleepUntilNs)) {}

bool CycleScheduler::waitForNext(long long& startNs) {
    if (!started) {
        started = true;
        // The first deadline is the present moment, so the first cycle runs without waiting.
        nextNs = now();
    }
    if (now() < nextNs && !sleepUntil(nextNs)) {
        // An early wake-up still counts as on time if the deadline has arrived meanwhile.
        if (now() < nextNs) {
            return false;
        }
    }
    startNs = now();
    ++cycleCount;
    return true;
}

long long CycleScheduler::finished() {
    nextNs += periodNs;
    const long long end = now();
    if (end <= nextNs) {
        return 0;
    }
    // The first deadline still ahead; every one before it is not run.
    long long missed = (end - nextNs) / periodNs + 1;
    // With a period of 10, a deadline of 10 and an end at 35, missed is 25 / 10 + 1 = 3 and the
    // next deadline is 40.
    nextNs += missed * periodNs;
    ++overrunCount;
    skippedCount += missed;
    return missed;
}

} // namespace korvanegw
