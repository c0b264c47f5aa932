// The expectation evaluator on a fuzzed trace (two variables, alerts and log
// lines cycle by cycle) and fuzzed checks of every kind, held against a plain
// re-evaluation of each check over the whole recorded trace: the same
// verdict, and for all but settling the same time of the first failure.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "simulator/run/ExpectationEvaluator.h"

namespace {

using korvanefuzz::FuzzInput;
using korvanesim::Expectation;

const char* const VARIABLES[] = {"v0", "v1"};
const char* const ALERT_IDS[] = {"a", "b"};
const char* const INSTANCES[] = {"", "r1", "r2"};
const char* const LEVELS[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
// The empty text is contained in every log line, so a check for it matches on level alone.
const char* const TEXTS[] = {"x", "xy", "y", ""};

// One alert or one log line of a cycle; the flag decides how the two strings are read.
struct Occurrence {
    bool alert;
    std::string what; // alert id, or level
    std::string detail; // instance, or text
};

struct Cycle {
    long long atMs;
    int values[2];
    std::vector<Occurrence> occurrences;
};

std::vector<Cycle> fuzzedTrace(FuzzInput& in, long long periodMs) {
    // Between 1 and 48 cycles, never none, so callers may use trace.back().
    std::vector<Cycle> trace(1 + in.byte() % 48);
    for (std::size_t k = 0; k < trace.size(); ++k) {
        Cycle& c = trace[k];
        c.atMs = static_cast<long long>(k) * periodMs;
        // Small values, so that checks hit and miss.
        c.values[0] = static_cast<int>(in.byte() % 8) - 2;
        c.values[1] = static_cast<int>(in.byte() % 4);
        // One byte decides both occurrences. For 0x35, bit 0 raises an alert, bit 1 picks "a",
        // bits 2 and 3 pick "r1", bit 4 adds a log line and bits 5 and 6 pick INFO.
        const std::uint8_t happens = in.byte();
        if (happens & 1) {
            c.occurrences.push_back(
                {true, ALERT_IDS[(happens >> 1) & 1], INSTANCES[((happens >> 2) & 3) % 3]});
        }
        if (happens & 16) {
            c.occurrences.push_back({false, LEVELS[(happens >> 5) & 3], TEXTS[in.byte() % 4]});
        }
    }
    return trace;
}

// A time of the run, in whole periods or between two cycles.
long long timeIn(FuzzInput& in, long long periodMs, long long lastMs) {
    // Counts in half periods: with a period of 500, a byte of 5 gives 1250, between the cycles at
    // 1000 and 1500. Later times are cut to the last cycle.
    const long long t = static_cast<long long>(in.byte()) * periodMs / 2;
    return t > lastMs ? lastMs : t;
}

// Checks as the loader would let them through: every one decidable.
std::vector<Expectation> fuzzedChecks(FuzzInput& in, long long periodMs, long long lastMs) {
    std::vector<Expectation> checks;
    const std::size_t count = in.byte() % 10;
    for (std::size_t n = 0; n < count; ++n) {
        Expectation e;
        e.pointer = "/expect/" + std::to_string(n);
        const std::uint8_t kind = in.byte() % 7;
        const std::uint8_t ends = in.byte();
        long long from = timeIn(in, periodMs, lastMs);
        long long to = timeIn(in, periodMs, lastMs);
        if (to < from) {
            std::swap(from, to);
        }
        // Each bound is set on its own bit; otherwise the window is open on that side, from 0 or
        // up to LLONG_MAX.
        e.fromMs = ends & 1 ? from : 0;
        e.toMs = ends & 2 ? to : LLONG_MAX;
        if (kind <= 4) {
            e.variable = VARIABLES[in.byte() & 1];
            e.type = zobase::T_INT;
        }
        switch (kind) {
        case 0:
        case 1:
            e.kind = Expectation::EQUALS;
            e.value = zobase::Variant(static_cast<int>(in.byte() % 8) - 2);
            if (kind == 1) {
                e.firstCycleOnly = true;
                // The start is never past the last cycle and the end is open, so there is always a
                // first cycle to check.
                e.fromMs = from;
                e.toMs = LLONG_MAX;
            }
            break;
        case 2: {
            e.kind = Expectation::BETWEEN;
            int low = static_cast<int>(in.byte() % 8) - 2;
            int high = static_cast<int>(in.byte() % 8) - 2;
            // The two bounds are sorted, so the band is never empty.
            e.low = zobase::Variant(low < high ? low : high);
            e.high = zobase::Variant(low < high ? high : low);
            break;
        }
        case 3:
            e.kind = Expectation::MAX_STEP;
            e.maxStep = in.byte() % 5;
            break;
        case 4: {
            e.kind = Expectation::SETTLES;
            e.value = zobase::Variant(static_cast<int>(in.byte() % 8) - 2);
            e.tolerance = in.byte() % 3;
            e.fromMs = from;
            e.toMs = LLONG_MAX;
            e.deadlineMs = from + static_cast<long long>(in.byte() % 16) * periodMs / 2;
            e.holdMs = static_cast<long long>(in.byte() % 8) * periodMs / 2;
            // Refused by the loader: a window past the run, or one without a cycle.
            if (e.deadlineMs + e.holdMs > lastMs ||
                (e.fromMs + periodMs - 1) / periodMs > e.deadlineMs / periodMs) {
                // The check is dropped, though its number is used up, so pointers may skip one.
                // With a period of 500, a start and deadline of 250 round to cycle 1 and cycle 0,
                // so no cycle lies between them.
                continue;
            }
            break;
        }
        case 5:
            e.kind = Expectation::ALERT;
            e.alertId = ALERT_IDS[in.byte() & 1];
            e.instance = INSTANCES[in.byte() % 3];
            e.present = in.flag();
            break;
        default:
            e.kind = Expectation::LOG;
            e.level = LEVELS[in.byte() & 3];
            e.contains = TEXTS[in.byte() % 4];
            e.present = in.flag();
            break;
        }
        checks.push_back(e);
    }
    return checks;
}

int variableIndex(const Expectation& e) { return e.variable == "v1" ? 1 : 0; }

int valueOf(const zobase::Variant& v) { return boost::get<int>(v); }

// Both ends belong to the window.
bool inside(long long t, const Expectation& e) { return e.fromMs <= t && t <= e.toMs; }

struct Verdict {
    bool failed = false;
    long long atMs = 0;
};

Verdict failAt(long long t) { return Verdict{true, t}; }

// Each check on its own, straight from what the documentation says it means.
Verdict reference(const Expectation& e, const std::vector<Cycle>& trace) {
    const long long lastMs = trace.back().atMs;
    const int v = variableIndex(e);
    switch (e.kind) {
    case Expectation::EQUALS:
    case Expectation::BETWEEN: {
        for (const Cycle& c : trace) {
            if (!inside(c.atMs, e)) {
                continue;
            }
            const int x = c.values[v];
            const bool holds = e.kind == Expectation::EQUALS ? x == valueOf(e.value)
                                                             : valueOf(e.low) <= x && x <= valueOf(e.high);
            if (!holds) {
                return failAt(c.atMs);
            }
            // Stops at the first cycle inside the window, after it has held.
            if (e.firstCycleOnly) {
                break;
            }
        }
        return Verdict();
    }
    case Expectation::MAX_STEP:
        for (std::size_t k = 1; k < trace.size(); ++k) {
            // Both cycles must lie in the window, so a jump from the last cycle before it doesn't
            // count. A failure carries the time of the later cycle.
            if (inside(trace[k - 1].atMs, e) && inside(trace[k].atMs, e) &&
                std::abs(trace[k].values[v] - trace[k - 1].values[v]) > e.maxStep) {
                return failAt(trace[k].atMs);
            }
        }
        return Verdict();
    case Expectation::SETTLES: {
        // Some stretch in the band that starts by the deadline lasts holdMs.
        auto inBand = [&](const Cycle& c) {
            return std::abs(c.values[v] - valueOf(e.value)) <= e.tolerance;
        };
        for (std::size_t s = 0; s < trace.size(); ++s) {
            // A stretch begins at an in-band cycle whose predecessor was out of the band or before
            // the window. Time in the band before fromMs therefore doesn't count towards the hold.
            const bool starts = trace[s].atMs >= e.fromMs && trace[s].atMs <= e.deadlineMs &&
                                inBand(trace[s]) &&
                                (s == 0 || trace[s - 1].atMs < e.fromMs || !inBand(trace[s - 1]));
            for (std::size_t k = s; starts && k < trace.size() && inBand(trace[k]); ++k) {
                // The start must meet the deadline, but the hold may run past it. With a period of
                // 500 and a hold of 750, a stretch from 1000 passes at 2000; a hold of 0 passes at
                // once.
                if (trace[k].atMs - trace[s].atMs >= e.holdMs) {
                    return Verdict();
                }
            }
        }
        // The time is a mere filler, since the caller doesn't compare times for settling checks.
        return failAt(-1);
    }
    case Expectation::ALERT:
    case Expectation::LOG:
        for (const Cycle& c : trace) {
            for (const Occurrence& o : c.occurrences) {
                const bool matches =
                    e.kind == Expectation::ALERT
                        ? o.alert && o.what == e.alertId && (e.instance.empty() || e.instance == o.detail)
                        : !o.alert && o.what == e.level && o.detail.find(e.contains) != std::string::npos;
                // The first match inside the window decides: it satisfies a check for presence and
                // fails a check for absence at that time.
                if (matches && inside(c.atMs, e)) {
                    return e.present ? Verdict() : failAt(c.atMs);
                }
            }
        }
        // A missing occurrence is known only when the window or the run ends, whichever is first:
        // an open window over a run ending at 2000 fails at 2000.
        return e.present ? failAt(e.toMs < lastMs ? e.toMs : lastMs) : Verdict();
    }
    return Verdict();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // From 250 to 2000 in steps of 250, so half a period is a whole number of milliseconds.
    const long long periodMs = 250 * (1 + in.byte() % 8);
    // The trace is drawn before the checks, whose times depend on its last cycle. Changing the
    // order or number of reads changes what a stored input means.
    const std::vector<Cycle> trace = fuzzedTrace(in, periodMs);
    const std::vector<Expectation> checks = fuzzedChecks(in, periodMs, trace.back().atMs);

    korvanesim::ExpectationEvaluator evaluator(checks);
    std::vector<zobase::Variant> values(evaluator.watched().size());
    for (const Cycle& c : trace) {
        // Occurrences are reported before the cycle of the same time, with equal timestamps, as
        // the reference treats them as part of that cycle.
        for (const Occurrence& o : c.occurrences) {
            if (o.alert) {
                evaluator.alertScheduled(c.atMs, o.what, o.detail);
            } else {
                evaluator.logLine(c.atMs, o.what, o.detail);
            }
        }
        // Values go in the order of watched(), which need not be that of the trace's own array, so
        // each is looked up by name.
        for (std::size_t w = 0; w < values.size(); ++w) {
            values[w] = zobase::Variant(c.values[evaluator.watched()[w] == "v1" ? 1 : 0]);
        }
        evaluator.cycle(c.atMs, values);
    }
    // Outcomes are read only after this call, because some checks, such as a missing alert in an
    // open window, can't be decided before the run ends.
    evaluator.finish();

    FUZZ_CHECK(evaluator.outcomes().size() == checks.size(), "one outcome a check");
    std::size_t failed = 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const korvanesim::ExpectationOutcome& got = evaluator.outcomes()[i];
        const Verdict expected = reference(checks[i], trace);
        const std::string what = checks[i].pointer + " " + checks[i].describe();
        FUZZ_CHECK(got.failed == expected.failed, what);
        if (got.failed && checks[i].kind != Expectation::SETTLES) {
            FUZZ_CHECK(got.atMs == expected.atMs, what + " at " + std::to_string(got.atMs));
        }
        failed += got.failed ? 1 : 0;
        if (got.failed) {
            FUZZ_CHECK(!korvanesim::formatFailure("f.json", checks[i], got).empty(), what);
        }
    }
    FUZZ_CHECK(evaluator.failures() == failed, "the failures counted");
    return 0;
}
