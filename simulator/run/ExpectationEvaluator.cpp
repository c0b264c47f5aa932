#include "simulator/model/Expectation.h"

#include <boost/variant/get.hpp>

#include "simulator/load/ConfigLoader.h"
#include "simulator/model/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace korvanesim {

namespace {

// A value of any integer type as sign and magnitude: every 64-bit value,
// signed or not, compares exactly on every platform.
struct Number {
    bool negative;
    unsigned long long magnitude;
};

Number signedNumber(long long n) {
    return Number{n < 0,
                  n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n)};
}

Number numberOf(const zobase::Variant& value) {
    if (const unsigned int* n = boost::get<unsigned int>(&value)) {
        return Number{false, *n};
    }
    if (const unsigned long long* n = boost::get<unsigned long long>(&value)) {
        return Number{false, *n};
    }
    return signedNumber(zobase::getVariantAsDigit(value));
}

int compare(const Number& a, const Number& b) {
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    if (a.magnitude == b.magnitude) {
        return 0;
    }
    bool smaller = a.magnitude < b.magnitude;
    return smaller != a.negative ? -1 : 1;
}

// |a - b|, at most 2^64 - 1.
unsigned long long distance(const Number& a, const Number& b) {
    if (a.negative == b.negative) {
        return a.magnitude > b.magnitude ? a.magnitude - b.magnitude : b.magnitude - a.magnitude;
    }
    unsigned long long sum = a.magnitude + b.magnitude;
    return sum < a.magnitude ? ULLONG_MAX : sum;
}

std::string textOf(const Expectation& e, const zobase::Variant& value) {
    return zobase::getVariantAsString(e.type, value);
}

bool sameValue(const Expectation& e, const zobase::Variant& a, const zobase::Variant& b) {
    return isDigitType(e.type) ? compare(numberOf(a), numberOf(b)) == 0 : textOf(e, a) == textOf(e, b);
}

bool inBand(const Expectation& e, const zobase::Variant& value) {
    Number n = numberOf(value);
    if (e.kind == Expectation::SETTLES) {
        return distance(n, numberOf(e.value)) <= static_cast<unsigned long long>(e.tolerance);
    }
    return compare(numberOf(e.low), n) <= 0 && compare(n, numberOf(e.high)) <= 0;
}

std::string seconds(long long ms) { return formatSeconds(ms) + " s"; }

std::string intervalText(const Expectation& e) {
    if (e.firstCycleOnly) {
        return "at " + seconds(e.fromMs);
    }
    bool openFrom = e.fromMs == 0;
    bool openTo = e.toMs == LLONG_MAX;
    if (openFrom && openTo) {
        return "throughout the run";
    }
    if (openTo) {
        return "from " + seconds(e.fromMs) + " on";
    }
    if (openFrom) {
        return "until " + seconds(e.toMs);
    }
    return "from " + seconds(e.fromMs) + " to " + seconds(e.toMs);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

int compareNumbers(const zobase::Variant& a, const zobase::Variant& b) {
    return compare(numberOf(a), numberOf(b));
}

std::string Expectation::describe() const {
    switch (kind) {
    case EQUALS:
        return variable + " = " + textOf(*this, value) + " " + intervalText(*this);
    case BETWEEN:
        return variable + " between " + textOf(*this, low) + " and " + textOf(*this, high) + " " +
               intervalText(*this);
    case MAX_STEP:
        return variable + " moves by at most " + std::to_string(maxStep) + " from one cycle to the next " +
               intervalText(*this);
    case SETTLES: {
        std::string text = variable + " reaches " + textOf(*this, value) +
                           (tolerance > 0 ? " \xC2\xB1 " + std::to_string(tolerance) : "") + " within " +
                           seconds(deadlineMs - fromMs) + " after " + referenceText;
        if (holdMs > 0) {
            text += " and stays there for " + seconds(holdMs);
        }
        return text;
    }
    case ALERT:
        return "alert " + quoted(alertId) + (instance.empty() ? "" : " of instance " + quoted(instance)) +
               (present ? " scheduled " : " not scheduled ") + intervalText(*this);
    case LOG:
        return std::string(present ? "a " : "no ") + level + " log line" +
               (contains.empty() ? "" : " containing " + quoted(contains)) + " " + intervalText(*this);
    }
    return "?";
}

ExpectationEvaluator::ExpectationEvaluator(std::vector<Expectation> expectations)
    : checks(std::move(expectations)), results(checks.size()), states(checks.size()) {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (checks[i].variable.empty()) {
            continue;
        }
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

void ExpectationEvaluator::fail(std::size_t i, long long atMs, const std::string& found) {
    states[i].decided = true;
    results[i].failed = true;
    results[i].atMs = atMs;
    results[i].found = found;
}

void ExpectationEvaluator::pass(std::size_t i) { states[i].decided = true; }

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

void ExpectationEvaluator::alertScheduled(long long atMs, const std::string& alertId,
                                          const std::string& instance) {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Expectation& e = checks[i];
        if (e.kind == Expectation::ALERT && e.alertId == alertId &&
            (e.instance.empty() || e.instance == instance)) {
            noteOccurrence(i, atMs,
                           "scheduled at " + seconds(atMs) +
                               (instance.empty() ? "" : " by instance " + quoted(instance)));
        }
    }
}

void ExpectationEvaluator::logLine(long long atMs, const std::string& level, const std::string& text) {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Expectation& e = checks[i];
        if (e.kind == Expectation::LOG && e.level == level && text.find(e.contains) != std::string::npos) {
            noteOccurrence(i, atMs, quoted(level + " " + text) + " at " + seconds(atMs));
        }
    }
}

void ExpectationEvaluator::checkValue(std::size_t i, long long atMs, const zobase::Variant& value) {
    const Expectation& e = checks[i];
    bool holds = e.kind == Expectation::EQUALS ? sameValue(e, value, e.value) : inBand(e, value);
    if (!holds) {
        fail(i, atMs, e.variable + " = " + textOf(e, value));
    } else if (e.firstCycleOnly) {
        pass(i);
    }
}

void ExpectationEvaluator::checkStep(std::size_t i, long long atMs, const zobase::Variant& value) {
    const Expectation& e = checks[i];
    State& s = states[i];
    if (s.seen) {
        unsigned long long step = distance(numberOf(value), numberOf(s.previous));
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
    if (inside && !s.settling && atMs <= e.deadlineMs) {
        s.settling = true;
        s.settledMs = atMs;
    }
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
        if (atMs - s.settledMs >= e.holdMs) {
            pass(i);
        }
        return;
    }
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

void ExpectationEvaluator::cycle(long long atMs, const std::vector<zobase::Variant>& values) {
    lastCycleMs = atMs;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Expectation& e = checks[i];
        if (states[i].decided || e.variable.empty() || atMs < e.fromMs) {
            continue;
        }
        const zobase::Variant& value = values.at(states[i].watchedIndex);
        if (e.kind == Expectation::SETTLES) {
            checkSettling(i, atMs, value);
        } else if (atMs > e.toMs) {
            pass(i);
        } else if (e.kind == Expectation::MAX_STEP) {
            checkStep(i, atMs, value);
        } else {
            checkValue(i, atMs, value);
        }
    }
}

void ExpectationEvaluator::finish() {
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Expectation& e = checks[i];
        const State& s = states[i];
        if (s.decided) {
            continue;
        }
        long long end = e.toMs < lastCycleMs ? e.toMs : lastCycleMs;
        switch (e.kind) {
        case Expectation::SETTLES:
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
           (expectation.note.empty() ? "" : " (" + quoted(expectation.note) + ")") + ": at " +
           seconds(outcome.atMs) + ": expected " + expectation.describe() + "; found " + outcome.found;
}

std::vector<std::string> failureLines(const std::string& fileName, const ExpectationEvaluator& evaluator) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < evaluator.expectations().size(); ++i) {
        if (evaluator.outcomes()[i].failed) {
            lines.push_back(formatFailure(fileName, evaluator.expectations()[i], evaluator.outcomes()[i]));
        }
    }
    return lines;
}

} // namespace korvanesim
