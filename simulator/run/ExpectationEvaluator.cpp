/*
 * Judges a list of expectations while a run streams past, deciding each at most once. The checks,
 * their outcomes and their working states share one index, and the schedules hold such indices:
 * one for checks on values, and one per alert id and per log level. cycle() brings the values,
 * alertScheduled() and logLine() bring the happenings, and finish() settles what is still
 * undecided. Times must not go backwards, because checks open in order of their start and are
 * dropped once past their end.
 */
#include "simulator/run/ExpectationEvaluator.h"

#include <algorithm>

#include "hostkit/ConfigLoader.h"
#include "hostkit/Quoted.h"
#include "simulator/model/ExactNumber.h"
#include "hostkit/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace korvanesim {

namespace {

using korvanekit::inQuotes;

std::string textOf(const Expectation& e, const zobase::Variant& value) {
    return zobase::getVariantAsString(e.type, value);
}

// Digit types are compared by numeric value, the others by their text form.
bool sameValue(const Expectation& e, const zobase::Variant& a, const zobase::Variant& b) {
    return korvanekit::isDigitType(e.type) ? compareExact(exactNumber(a), exactNumber(b)) == 0
                               : textOf(e, a) == textOf(e, b);
}

// Both forms of band include their edges: a distance equal to the tolerance is inside, and so are
// low and high themselves.
bool inBand(const Expectation& e, const zobase::Variant& value) {
    ExactNumber n = exactNumber(value);
    if (e.kind == Expectation::SETTLES) {
        return exactDistance(n, exactNumber(e.value)) <= static_cast<unsigned long long>(e.tolerance);
    }
    return compareExact(exactNumber(e.low), n) <= 0 && compareExact(n, exactNumber(e.high)) <= 0;
}

std::string seconds(long long ms) { return korvanekit::formatSeconds(ms) + " s"; }

} // namespace

// Relies on byStart being sorted by fromMs, as it stops at the first check that starts later.
// started only moves forward, so a check enters open once: with starts 0, 100 and 500, a call at
// 100 opens two and the next call resumes at the third.
void ExpectationEvaluator::Schedule::startUntil(const std::vector<Expectation>& all, long long atMs) {
    while (started < byStart.size() && all[byStart[started]].fromMs <= atMs) {
        open.push_back(byStart[started++]);
    }
}

// results and states take their size from the member checks, which is declared before them and so
// already holds the moved list.
ExpectationEvaluator::ExpectationEvaluator(std::vector<Expectation> expectations)
    : checks(std::move(expectations)), results(checks.size()), states(checks.size()) {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Expectation& e = checks[i];
        // Looking up the id or level creates its schedule, so the maps have entries just for what
        // some check asks about; other alerts and lines are turned away at once.
        Schedule& schedule = e.kind == Expectation::ALERT ? alerts[e.alertId]
                             : e.kind == Expectation::LOG ? logs[e.level]
                                                          : values;
        schedule.byStart.push_back(i);
    }
    auto byFrom = [this](std::size_t a, std::size_t b) {
        return checks[a].fromMs < checks[b].fromMs;
    };
    // The sort is stable, so checks with the same start keep the order they were given in.
    std::stable_sort(values.byStart.begin(), values.byStart.end(), byFrom);
    for (auto* group : {&alerts, &logs}) {
        for (auto& entry : *group) {
            std::stable_sort(entry.second.byStart.begin(), entry.second.byStart.end(), byFrom);
        }
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (checks[i].variable.empty()) {
            continue;
        }
        // Checks of the same variable share one watched name: the variables a, b, a give the names
        // a, b and the indices 0, 1, 0.
        std::size_t at = 0;
        while (at < names.size() && names[at] != checks[i].variable) {
            ++at;
        }
        if (at == names.size()) {
            names.push_back(checks[i].variable);
        }
        states[i].watchedIndex = at;
    }
}

// Callers pass in undecided checks, so the first failure's time and text are the ones kept.
void ExpectationEvaluator::fail(std::size_t i, long long atMs, const std::string& found) {
    states[i].decided = true;
    results[i].failed = true;
    results[i].atMs = atMs;
    results[i].found = found;
}

void ExpectationEvaluator::pass(std::size_t i) { states[i].decided = true; }

// Both ends of the interval count. One occurrence is enough to decide: it passes a check that
// wants it and fails one that forbids it. Absence can be decided only in finish().
void ExpectationEvaluator::noteOccurrence(std::size_t i, long long atMs, const std::string& what) {
    const Expectation& e = checks[i];
    if (states[i].decided || atMs < e.fromMs || atMs > e.toMs) {
        return;
    }
    if (e.present) {
        pass(i);
    } else {
        fail(i, atMs, what);
    }
}

// Offers one happening to the open checks and closes up the list in place: kept never runs ahead
// of the entry being read, so an overwritten slot has been read already. startUntil() must come
// before the loop and the resize after it, as changing the list's length inside would upset the
// iteration.
template <typename Matches>
void ExpectationEvaluator::occurrence(Schedule& schedule, long long atMs, Matches matches,
                                      const std::string& what) {
    schedule.startUntil(checks, atMs);
    std::size_t kept = 0;
    for (std::size_t i : schedule.open) {
        // Past its end it is left undecided, for finish().
        if (states[i].decided || atMs > checks[i].toMs) {
            continue;
        }
        if (matches(checks[i])) {
            noteOccurrence(i, atMs, what);
        }
        if (!states[i].decided) {
            schedule.open[kept++] = i;
        }
    }
    schedule.open.resize(kept);
}

void ExpectationEvaluator::alertScheduled(long long atMs, const std::string& alertId,
                                          const std::string& instance) {
    auto found = alerts.find(alertId);
    if (found == alerts.end()) {
        return;
    }
    // An expectation that names no instance accepts the alert from any of them.
    occurrence(
        found->second, atMs,
        [&instance](const Expectation& e) { return e.instance.empty() || e.instance == instance; },
        "scheduled at " + seconds(atMs) + (instance.empty() ? "" : " by instance " + inQuotes(instance)));
}

void ExpectationEvaluator::logLine(long long atMs, const std::string& level, const std::string& text) {
    auto found = logs.find(level);
    if (found == logs.end()) {
        return;
    }
    occurrence(
        found->second, atMs,
        [&text](const Expectation& e) { return text.find(e.contains) != std::string::npos; },
        inQuotes(level + " " + text) + " at " + seconds(atMs));
}

// A check on the first cycle alone passes here as soon as it holds. The others stay open, since a
// later cycle can still break them, and pass in cycle() once their interval is over.
void ExpectationEvaluator::checkValue(std::size_t i, long long atMs, const zobase::Variant& value) {
    const Expectation& e = checks[i];
    bool holds = e.kind == Expectation::EQUALS ? sameValue(e, value, e.value) : inBand(e, value);
    if (!holds) {
        fail(i, atMs, e.variable + " = " + textOf(e, value));
    } else if (e.firstCycleOnly) {
        pass(i);
    }
}

// The first value in the interval is just the baseline, so the change leading into it is not
// judged. With a maxStep of 4, a change of 2 holds and makes the new value the baseline; a change
// of 5 after that fails.
void ExpectationEvaluator::checkStep(std::size_t i, long long atMs, const zobase::Variant& value) {
    const Expectation& e = checks[i];
    State& s = states[i];
    if (s.seen) {
        unsigned long long step = exactDistance(exactNumber(value), exactNumber(s.previous));
        if (step > static_cast<unsigned long long>(e.maxStep)) {
            fail(i, atMs,
                 "a change of " + std::to_string(step) + ", from " + textOf(e, s.previous) + " at " +
                     seconds(s.previousMs) + " to " + textOf(e, value) + " at " + seconds(atMs));
            return;
        }
    }
    s.seen = true;
    s.previous = value;
    s.previousMs = atMs;
}

// Passes once the value has stayed in the band for holdMs from a cycle no
// later than the deadline; entering the band again restarts the hold.
void ExpectationEvaluator::checkSettling(std::size_t i, long long atMs, const zobase::Variant& value) {
    const Expectation& e = checks[i];
    State& s = states[i];
    bool inside = inBand(e, value);
    // The hold must begin by the deadline but may end after it: with a deadline of 1000 and a hold
    // of 500, a value in the band from 900 on passes at 1400.
    if (inside && !s.settling && atMs <= e.deadlineMs) {
        s.settling = true;
        s.settledMs = atMs;
    }
    // Leaving the band by the deadline just clears the hold, and the value may enter again. After
    // the deadline no new hold can begin, so leaving is final.
    if (!inside && s.settling) {
        s.settling = false;
        if (atMs > e.deadlineMs) {
            fail(i, atMs,
                 e.variable + " = " + textOf(e, value) + " at " + seconds(atMs) +
                     ", leaving the band it had reached at " + seconds(s.settledMs));
            return;
        }
    }
    if (s.settling) {
        // A hold of 0 passes in the very cycle that enters the band.
        if (atMs - s.settledMs >= e.holdMs) {
            pass(i);
        }
        return;
    }
    // Too late, even if this value is in the band. The failure is dated to the last cycle by the
    // deadline, which was outside: with a deadline of 1000 and cycles at 800 and 1200, it reports
    // 800. If this is the first cycle the check saw, its own value is reported.
    if (atMs > e.deadlineMs) {
        if (s.seen) {
            fail(i, s.previousMs,
                 e.variable + " = " + textOf(e, s.previous) + " at " + seconds(s.previousMs) +
                     ", the last cycle by the deadline");
        } else {
            fail(i, atMs, e.variable + " = " + textOf(e, value));
        }
        return;
    }
    s.seen = true;
    s.previous = value;
    s.previousMs = atMs;
}

void ExpectationEvaluator::cycle(long long atMs, const std::vector<zobase::Variant>& current) {
    lastCycleMs = atMs;
    values.startUntil(checks, atMs);
    std::size_t kept = 0;
    for (std::size_t i : values.open) {
        const Expectation& e = checks[i];
        const zobase::Variant& value = current.at(states[i].watchedIndex);
        // Settling is tested first because it ends by its deadline and hold, not by toMs. The
        // other kinds pass in the first cycle after toMs, before that cycle's value is judged.
        if (e.kind == Expectation::SETTLES) {
            checkSettling(i, atMs, value);
        } else if (atMs > e.toMs) {
            pass(i);
        } else if (e.kind == Expectation::MAX_STEP) {
            checkStep(i, atMs, value);
        } else {
            checkValue(i, atMs, value);
        }
        if (!states[i].decided) {
            values.open[kept++] = i;
        }
    }
    values.open.resize(kept);
}

// Settles the checks the run left open, including those occurrence() dropped past their end and
// those whose start the run never reached.
void ExpectationEvaluator::finish() {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Expectation& e = checks[i];
        const State& s = states[i];
        if (s.decided) {
            continue;
        }
        // A missing occurrence is dated to the end of its interval, or to the last cycle if the
        // run stopped sooner: toMs 5000 with a last cycle at 3000 gives 3000.
        long long end = e.toMs < lastCycleMs ? e.toMs : lastCycleMs;
        switch (e.kind) {
        case Expectation::SETTLES:
            // Still undecided means either a hold cut short by the end of the run or a band not
            // reached while there was still time; both fail.
            if (s.settling) {
                fail(i, lastCycleMs,
                     "the run ended " + seconds(lastCycleMs - s.settledMs) + " after it reached the band");
            } else {
                fail(i, lastCycleMs, "the run ended before the deadline");
            }
            break;
        case Expectation::ALERT:
        case Expectation::LOG:
            if (e.present) {
                fail(i, end, e.kind == Expectation::ALERT ? "no schedule of it" : "no such line");
            } else {
                pass(i);
            }
            break;
        // The remaining kinds fail in the cycle that breaks them, so one still open has met no
        // violation.
        default:
            pass(i);
        }
    }
}

std::size_t ExpectationEvaluator::failures() const {
    std::size_t count = 0;
    for (const ExpectationOutcome& outcome : results) {
        count += outcome.failed ? 1 : 0;
    }
    return count;
}

std::string formatFailure(const std::string& fileName, const Expectation& expectation,
                          const ExpectationOutcome& outcome) {
    return fileName + ": " + expectation.pointer +
           (expectation.note.empty() ? "" : " (" + inQuotes(expectation.note) + ")") + ": at " +
           seconds(outcome.atMs) + ": expected " + expectation.describe() + "; found " + outcome.found;
}

std::vector<std::string> failureLines(const std::string& fileName, const ExpectationEvaluator& evaluator) {
    std::vector<std::string> lines;
    // Goes by index, not by time of failure: an earlier check that failed at 9 s is listed before
    // a later one that failed at 2 s.
    for (std::size_t i = 0; i < evaluator.expectations().size(); ++i) {
        if (evaluator.outcomes()[i].failed) {
            lines.push_back(formatFailure(fileName, evaluator.expectations()[i], evaluator.outcomes()[i]));
        }
    }
    return lines;
}

} // namespace korvanesim
