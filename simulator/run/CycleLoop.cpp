/*
 * Steps a set of logics through a plan's cycles in virtual time and returns the real seconds that
 * took. Within a cycle the clock is set first, then the sources apply what is due, then the logics
 * run in order, and the sinks come last, so they see the state all logics left. A standard
 * exception from a logic ends the run as an InputError that names the instance and the time;
 * runFinished() is then not called.
 */
#include "simulator/run/CycleLoop.h"

#include <exception>
#include <limits>

#include "reference-host/VirtualClock.h"
#include "simulator/load/ConfigLoader.h"
#include "simulator/model/CycleSink.h"
#include "simulator/model/InputError.h"
#include "simulator/model/TimeFormat.h"
#include "simulator/run/HostBuilder.h"
#include "simulator/run/WallClock.h"

namespace korvanesim {

// Throws when the plan is empty or its last cycle lies past what the clock can hold. The first
// cycle is at 0, hence cycles - 1; dividing maxMs avoids the overflow a product could have, and
// testing periodMs first keeps zero out of the divisor. With maxMs 1000 and a period of 100, 11
// cycles pass (the last at 1000) and 12 throw.
void requireClockRange(const CyclePlan& plan, long long startNs) {
    // The clock must hold the last cycle's time in nanoseconds.
    const long long maxMs = (std::numeric_limits<long long>::max() - startNs) / 1000000;
    if (plan.periodMs <= 0 || plan.cycles < 1 || plan.cycles - 1 > maxMs / plan.periodMs) {
        throw InputError(plan.source + ": the run's " + std::to_string(plan.cycles) + " cycles of " +
                         formatSeconds(plan.periodMs) + " s go past the virtual clock's end at " +
                         formatSeconds(maxMs) + " s");
    }
}

CycleLoop::CycleLoop(BuiltHost& built, const CyclePlan& cycles) : host(built), plan(cycles) {}

double CycleLoop::run(const std::vector<InputSource*>& sources, const std::vector<CycleSink*>& sinks) {
    const BuiltHost::Logics& logics = host.logics();
    const LoadedConfig& config = host.config();
    double wallStart = realSeconds();
    for (CycleSink* sink : sinks) {
        sink->runStarted();
    }
    for (long long cycle = 0; cycle < plan.cycles; ++cycle) {
        long long nowMs = cycle * plan.periodMs;
        refhost::virtualclock::setNs(host.startNs() + nowMs * 1000000LL);
        for (InputSource* source : sources) {
            source->applyDue(nowMs);
        }
        for (std::size_t i = 0; i < logics.size(); ++i) {
            try {
                logics[i]->callLogic();
            } catch (const std::exception& error) {
                // The index serves both lists: logics[i] must be the logic built from
                // instances[i], or the message names the wrong one.
                throw InputError(config.fileName + ": /instances/" + std::to_string(i) + " (\"" +
                                 config.logic.instances[i].name + "\"): the cycle at " +
                                 formatSeconds(nowMs) + " s of " + plan.source +
                                 " failed in the library: " + error.what());
            }
        }
        for (CycleSink* sink : sinks) {
            sink->cycleDone(cycle, nowMs);
        }
    }
    double wallSeconds = realSeconds() - wallStart;
    for (CycleSink* sink : sinks) {
        sink->runFinished();
    }
    return wallSeconds;
}

} // namespace korvanesim
