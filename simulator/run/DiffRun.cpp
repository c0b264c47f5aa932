/*
 * Feeds a run's samples and those of its reference into one TraceComparison and, when set, both
 * into an overlay sink. Against a second run, the compared side parks its values in the first half
 * of the shared buffer, and the reference side judges them when its own lane is sampled in the
 * same cycle. Against a stored trace, the compared side pulls in the rows it needs and does all
 * the work itself. The reference has to be set before run(), and the comparison is complete once
 * run() has returned.
 */
#include "simulator/run/DiffRun.h"

#include <algorithm>

#include "simulator/load/ReferenceTrace.h"
#include "hostkit/InputError.h"
#include "hostkit/CycleLoop.h"
#include "simulator/run/ScenarioRun.h"

namespace korvanesim {

namespace {

std::vector<std::string> namesOf(const TraceLayout& layout) {
    std::vector<std::string> names;
    for (const TraceSeries& series : layout.series) {
        names.push_back(series.name);
    }
    return names;
}

} // namespace

// The compared run's samples: kept for the reference run's, or into the tube
// beside the stored trace's rows.
class DiffRun::ComparedSide : public TraceSink {
public:
    explicit ComparedSide(DiffRun& d) : diff(d) {}
    void sample(long long cycle, long long timeMs, const long long* values) override {
        const std::size_t n = diff.compared.layout().series.size();
        std::copy(values, values + n, diff.both.begin());
        if (!diff.trace) {
            return; // judged with the reference run's sample of this cycle
        }
        diff.readReferenceUntil(timeMs);
        diff.result.compared(timeMs, values);
        // The trace's row held at this cycle: the last at or before it.
        auto reference = diff.both.begin() + static_cast<std::ptrdiff_t>(n);
        // Rows now due are used up and the latest stays in the buffer's second half, which keeps
        // its values over cycles without a new row. With rows at 0, 100 and 250, the cycle at 200
        // takes the first two, holds the values of 100 and leaves 250 waiting.
        while (!diff.ahead.empty() && diff.ahead.front().timeMs <= timeMs) {
            std::copy(diff.ahead.front().values.begin(), diff.ahead.front().values.end(), reference);
            diff.haveHeld = true;
            diff.ahead.pop_front();
        }
        // Before the trace's first row there is nothing to hold, so that row's values stand in
        // without being taken from the queue.
        if (!diff.haveHeld && !diff.ahead.empty()) {
            std::copy(diff.ahead.front().values.begin(), diff.ahead.front().values.end(), reference);
        }
        if (diff.overlaySink) {
            diff.overlaySink->sample(cycle, timeMs, diff.both.data());
        }
    }

private:
    DiffRun& diff;
};

// The reference run's samples, a lane after the compared run's in each cycle.
class DiffRun::ReferenceSide : public TraceSink {
public:
    explicit ReferenceSide(DiffRun& d) : diff(d) {}
    void sample(long long cycle, long long timeMs, const long long* values) override {
        const std::size_t n = diff.compared.layout().series.size();
        // The first half of the buffer still holds the compared run's values of this cycle, as its
        // lane went first.
        diff.result.pair(timeMs, diff.both.data(), values);
        if (diff.overlaySink) {
            std::copy(values, values + n, diff.both.begin() + static_cast<std::ptrdiff_t>(n));
            diff.overlaySink->sample(cycle, timeMs, diff.both.data());
        }
    }

private:
    DiffRun& diff;
};

// The tolerances are copied into the comparison, not moved, because the loop still reads them. The
// largest time tolerance sets how far a stored trace is read ahead.
DiffRun::DiffRun(ScenarioRun& run, std::vector<Tolerance> tolerances)
    : compared(run), result(namesOf(run.layout()), tolerances), both(2 * run.layout().series.size(), 0) {
    for (const Tolerance& t : tolerances) {
        maxToleranceMs = std::max(maxToleranceMs, t.timeMs);
    }
}

// Defined here, where ReferenceTrace is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
DiffRun::~DiffRun() = default;

void DiffRun::against(ScenarioRun& other) {
    // Samples are matched by position, so the same names in another order are refused too.
    if (namesOf(other.layout()) != namesOf(compared.layout())) {
        throw korvanekit::InputError("the two runs record different variables");
    }
    reference = &other;
}

void DiffRun::againstTrace(const std::string& path) {
    trace.reset(new ReferenceTrace(path, namesOf(compared.layout())));
}

// Reads on until the newest queued row lies past timeMs plus the largest tolerance, or the trace
// ends. At 100 with a tolerance of 50, a row at 150 is not enough and one more is read. An empty
// queue also forces a read.
void DiffRun::readReferenceUntil(long long timeMs) {
    // A row up to τ later can still cover this cycle: read until one lies past it.
    while (!traceEnded && (ahead.empty() || ahead.back().timeMs <= timeMs + maxToleranceMs)) {
        Row row;
        if (!trace->next(row.timeMs, row.values)) {
            traceEnded = true;
            break;
        }
        // The tube gets the row before the move below empties its values.
        result.reference(row.timeMs, row.values.data());
        ahead.push_back(std::move(row));
    }
}

void DiffRun::run(const std::vector<TraceSink*>& traceSinks, const std::vector<korvanekit::CycleSink*>& others) {
    ComparedSide comparedSide(*this);
    std::vector<TraceSink*> sinks{&comparedSide};
    sinks.insert(sinks.end(), traceSinks.begin(), traceSinks.end());
    std::vector<korvanekit::Lane> lanes{compared.lane(sinks, others)};
    ReferenceSide referenceSide(*this);
    // The reference lane must come second, since its sink reads what ComparedSide stored in the
    // same cycle.
    if (reference != nullptr) {
        lanes.push_back(reference->lane({&referenceSide}, {}));
    }
    double wallSeconds = korvanekit::runLockstep(compared.plan(), lanes);
    compared.finished(wallSeconds);
    if (reference != nullptr) {
        reference->finished(wallSeconds);
    }
    result.finish();
}

} // namespace korvanesim
