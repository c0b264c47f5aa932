/*
 * Drives one or more hosts through the same sequence of virtual-time cycles. For each cycle the
 * run loop sets the virtual clock, then every lane in turn applies its due inputs, calls its
 * instances' logic and reports the results to its sinks. Alerts, lines and failures are gathered
 * in buffers that the lanes share, so one lane is reported before the next begins.
 */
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

namespace {

// How many instances ahead the loop asks for what a cycle visits: enough for
// the lines to arrive while the cycles in between run.
constexpr std::size_t LOOKAHEAD = 2;

} // namespace

void requireClockRange(const CyclePlan& plan, long long startNs) {
    // The clock must hold the last cycle's time in nanoseconds.
    const long long maxMs = (std::numeric_limits<long long>::max() - startNs) / 1000000;
    // The first cycle runs at 0, so the last is at (cycles - 1) * periodMs. Dividing keeps that
    // product from overflowing: with maxMs 25 and a period of 10, 25 / 10 is 2, so 3 cycles pass
    // and 4 are refused.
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

std::string logicFailureText(const std::string& instance, long long nowMs, const std::string& thrown) {
    return "the instance " + instance + " failed in its cycle at " + formatSeconds(nowMs) + " s: " + thrown;
}

CycleStepper::CycleStepper(std::vector<Lane> driven) : lanes(std::move(driven)) {}

void CycleStepper::started() {
    for (const Lane& lane : lanes) {
        for (CycleSink* sink : lane.sinks) {
            sink->runStarted();
        }
    }
}

void CycleStepper::step(long long cycle, long long nowMs) {
    for (const Lane& lane : lanes) {
        for (InputSource* source : lane.sources) {
            source->applyDue(nowMs);
        }
        const BuiltHost::Logics& logics = lane.host->logics();
        const LoadedConfig& config = lane.host->config();
        // Without this, a lane would report the failures of the lane or cycle before it.
        failures.clear();
        for (std::size_t i = 0; i < logics.size(); ++i) {
            // With 5 instances, i = 2 asks for instance 4, and the last two ask for nothing.
            if (i + LOOKAHEAD < logics.size()) {
                lane.host->prefetchInstance(i + LOOKAHEAD);
            }
            // A throwing instance does not stop the others: its text is kept with its index until
            // all have run.
            try {
                logics[i]->callLogic();
            } catch (...) {
                failures.emplace_back(
                    i, logicFailureText(config.logic.instances[i].name, nowMs, thrownText("callLogic")));
            }
        }
        lane.host->news().take(alerts, lines);
        // Each sink gets the cycle's alerts, lines and failures before cycleDone closes it.
        for (CycleSink* sink : lane.sinks) {
            for (const HostNews::Alert& alert : alerts) {
                sink->alertScheduled(nowMs, alert.alertId, alert.instance);
            }
            for (const HostNews::Line& line : lines) {
                sink->logLine(nowMs, line.level, line.text);
            }
            for (const auto& failure : failures) {
                sink->logicFailed(nowMs, failure.first, failure.second);
            }
            sink->cycleDone(cycle, nowMs);
        }
    }
}

void CycleStepper::finished() {
    for (const Lane& lane : lanes) {
        for (CycleSink* sink : lane.sinks) {
            sink->runFinished();
        }
    }
}

double runLockstep(const CyclePlan& plan, const std::vector<Lane>& lanes) {
    double wallStart = realSeconds();
    CycleStepper stepper(lanes);
    stepper.started();
    // The first lane's start time serves all lanes, so lanes must not be empty.
    const long long startNs = lanes.front().host->startNs();
    for (long long cycle = 0; cycle < plan.cycles; ++cycle) {
        long long nowMs = cycle * plan.periodMs;
        long long sinceStartNs = nowMs * 1000000LL;
        if (plan.clock != nullptr) {
            plan.clock->nextCycleTime(sinceStartNs, nowMs);
        }
        refhost::virtualclock::setNs(startNs + sinceStartNs);
        stepper.step(cycle, nowMs);
    }
    // Taken before the sinks finish, so their closing work is not counted.
    double wallSeconds = realSeconds() - wallStart;
    stepper.finished();
    return wallSeconds;
}

} // namespace korvanekit
