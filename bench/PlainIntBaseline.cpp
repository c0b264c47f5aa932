/*
 * Runs one mapper cycle on plain ints and supplies a mutex-backed host for it. plainCycle() holds
 * the host's lock from its first read to its last write, and carries its smoothing state from one
 * call to the next.
 */
#include "bench/PlainIntBaseline.h"

#include <cstdlib>

namespace bench {

PlainHost::~PlainHost() {}

MutexPlainHost::MutexPlainHost(PlainVariables& variables) : variables(variables) {}

__attribute__((noinline)) void MutexPlainHost::lock() { mutex.lock(); }
__attribute__((noinline)) void MutexPlainHost::unlock() { mutex.unlock(); }
__attribute__((noinline)) void MutexPlainHost::writeError(int value) { variables.outputError = value; }
__attribute__((noinline)) void MutexPlainHost::writeValue(int value) { variables.outputValue = value; }

__attribute__((noinline)) void plainCycle(PlainHost& host, PlainVariables& v, PlainSmoothing& s,
                                          long long nowMs) {
    host.lock();
    const int present = v.outputValue;
    int error = v.errorMode == 0 ? v.inputError : v.errorMode == 1 ? v.manualError : 8;
    // The flag outlives this cycle: it stays set until a smoothing step consumes it.
    if (error != v.outputError) {
        s.errorChanged = true;
    }
    int value = present;
    if (v.valueMode == 1) {
        value = v.manualValue;
        s.firstStep = true;
    } else if (v.valueMode == 0) {
        // Value modes other than 0 and 1 skip both branches and write the present value back.
        if (v.smoothing == 0) {
            value = v.calibration + v.inputValue;
        } else if (s.periodMs == 0 || nowMs - s.lastStepMs > s.periodMs) {
            const int target = v.calibration + v.inputValue;
            int from = present;
            // Starting from the target makes the step zero, so the value jumps straight there.
            if (s.firstStep || s.errorChanged) {
                from = target;
                s.firstStep = false;
                s.errorChanged = false;
            }
            // From 170 towards 212 with a delta of 5, the distance 42 is capped and the value
            // becomes 175.
            int step = std::abs(from - target);
            if (s.delta < step) {
                step = s.delta;
            }
            value = from + (target < from ? -step : step);
            s.lastStepMs = nowMs;
        }
    }
    host.writeError(error);
    host.writeValue(value);
    host.unlock();
}

__attribute__((noinline)) PlainHost* makeOpaque(PlainHost* host) {
    asm volatile("" : "+r"(host));
    return host;
}

} // namespace bench
