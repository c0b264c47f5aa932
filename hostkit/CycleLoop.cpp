#include "hostkit/CycleLoop.h"

#include <exception>
#include <limits>

#include "reference-host/VirtualClock.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/CycleSink.h"
#include "hostkit/InputError.h"
#include "hostkit/TimeFormat.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/ThrownText.h"
#include "hostkit/WallClock.h"

namespace korvanekit {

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
    return runLockstep(plan, {Lane{&host, sources, sinks}});
}

double runLockstep(const CyclePlan& plan, const std::vector<Lane>& lanes) {
    double wallStart = realSeconds();
    for (const Lane& lane : lanes) {
        for (CycleSink* sink : lane.sinks) {
            sink->runStarted();
        }
    }
    const long long startNs = lanes.front().host->startNs();
    std::vector<HostNews::Alert> alerts;
    std::vector<HostNews::Line> lines;
    for (long long cycle = 0; cycle < plan.cycles; ++cycle) {
        long long nowMs = cycle * plan.periodMs;
        long long sinceStartNs = nowMs * 1000000LL;
        if (plan.clock != nullptr) {
            plan.clock->nextCycleTime(sinceStartNs, nowMs);
        }
        refhost::virtualclock::setNs(startNs + sinceStartNs);
        for (const Lane& lane : lanes) {
            for (InputSource* source : lane.sources) {
                source->applyDue(nowMs);
            }
            const BuiltHost::Logics& logics = lane.host->logics();
            const LoadedConfig& config = lane.host->config();
            for (std::size_t i = 0; i < logics.size(); ++i) {
                try {
                    logics[i]->callLogic();
                } catch (...) {
                    throw InputError(config.fileName + ": /instances/" + std::to_string(i) + " (\"" +
                                     config.logic.instances[i].name + "\"): the cycle at " +
                                     formatSeconds(nowMs) + " s of " + plan.source +
                                     " failed in the library: " + thrownText("callLogic"));
                }
            }
            lane.host->news().take(alerts, lines);
            for (CycleSink* sink : lane.sinks) {
                for (const HostNews::Alert& alert : alerts) {
                    sink->alertScheduled(nowMs, alert.alertId, alert.instance);
                }
                for (const HostNews::Line& line : lines) {
                    sink->logLine(nowMs, line.level, line.text);
                }
                sink->cycleDone(cycle, nowMs);
            }
        }
    }
    double wallSeconds = realSeconds() - wallStart;
    for (const Lane& lane : lanes) {
        for (CycleSink* sink : lane.sinks) {
            sink->runFinished();
        }
    }
    return wallSeconds;
}

} // namespace korvanekit
