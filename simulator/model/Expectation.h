#ifndef KORVANE_SIM_EXPECTATION_H
#define KORVANE_SIM_EXPECTATION_H

#include <climits>
#include <string>
#include <vector>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace korvanesim {

// One check of a scenario's "expect" list, already resolved against the
// configuration: names known, values in the variable's declared type, times
// in milliseconds of virtual time. Intervals are closed; an open end is 0 or
// LLONG_MAX.
struct Expectation {
    enum Kind {
        EQUALS, // value == `value` at every cycle in [fromMs, toMs]
        BETWEEN, // low <= value <= high at every cycle in [fromMs, toMs]
        MAX_STEP, // |value - previous| <= maxStep between cycles in [fromMs, toMs]
        SETTLES, // comes within tolerance of `value` by deadlineMs (counting from fromMs), stays holdMs
        ALERT, // alertId scheduled (present) or not in [fromMs, toMs]
        LOG // a line of `level` containing `contains`, present or not, in [fromMs, toMs]
    };

    Kind kind = EQUALS;
    std::string pointer; // JSON pointer in the scenario file, "/expect/2"
    std::string note; // the author's name for it, may be empty
    long long fromMs = 0;
    long long toMs = LLONG_MAX;
    bool firstCycleOnly = false; // "at": the first cycle at or after fromMs

    std::string variable; // host-wide name
    zobase::Type type = zobase::T_UNKNOWN;
    zobase::Variant value;
    zobase::Variant low;
    zobase::Variant high;
    long long maxStep = 0;
    long long tolerance = 0;
    long long deadlineMs = 0;
    long long holdMs = 0;
    std::string referenceText; // SETTLES: what fromMs stands for, "120 s" or "event /events/5"

    std::string alertId;
    std::string instance; // ALERT: empty for any instance
    std::string level; // LOG: "DEBUG", "INFO", "WARNING", "ERROR"
    std::string contains; // LOG: may be empty
    bool present = true; // ALERT, LOG

    // What the expectation asks for, in words: the "expected" of a failure.
    std::string describe() const;
};

struct ExpectationOutcome {
    bool failed = false;
    long long atMs = 0; // first time it failed
    std::string found; // what was there instead
};

// Judges expectations while a run goes: it sees each cycle's values once, so
// it works the same whether the run keeps its samples or streams them out.
class ExpectationEvaluator {
public:
    explicit ExpectationEvaluator(std::vector<Expectation> expectations);

    // The host-wide names whose values cycle() takes, in that order.
    const std::vector<std::string>& watched() const { return names; }

    // Reported with the time of the cycle during which they happened (0 for
    // those while the logics were built).
    void alertScheduled(long long atMs, const std::string& alertId, const std::string& instance);
    void logLine(long long atMs, const std::string& level, const std::string& text);
    // values[i] is the current value of watched()[i] after the cycle at atMs.
    void cycle(long long atMs, const std::vector<zobase::Variant>& values);
    // Decides what can only be decided at the end; call once, after the last cycle.
    void finish();

    const std::vector<Expectation>& expectations() const { return checks; }
    const std::vector<ExpectationOutcome>& outcomes() const { return results; }
    std::size_t failures() const;

private:
    struct State {
        std::size_t watchedIndex = 0;
        bool decided = false;
        bool seen = false; // MAX_STEP: previous holds a value; SETTLES: lastBefore does
        zobase::Variant previous; // MAX_STEP: the value of the cycle before
        long long previousMs = 0;
        bool settling = false; // SETTLES: in the band since settledMs
        long long settledMs = 0;
    };

    void fail(std::size_t i, long long atMs, const std::string& found);
    void pass(std::size_t i);
    void checkValue(std::size_t i, long long atMs, const zobase::Variant& value);
    void checkStep(std::size_t i, long long atMs, const zobase::Variant& value);
    void checkSettling(std::size_t i, long long atMs, const zobase::Variant& value);
    void noteOccurrence(std::size_t i, long long atMs, const std::string& what);

    std::vector<Expectation> checks;
    std::vector<ExpectationOutcome> results;
    std::vector<State> states;
    std::vector<std::string> names;
    long long lastCycleMs = 0;
};

// -1, 0 or 1 as a is below, equal to or above b; exact for every 64-bit value,
// signed or not.
int compareNumbers(const zobase::Variant& a, const zobase::Variant& b);

// "<file>: <pointer>: at <t> s: expected <...>; found <...>", one line.
std::string formatFailure(const std::string& fileName, const Expectation& expectation,
                          const ExpectationOutcome& outcome);
// One such line for every expectation that failed, in file order.
std::vector<std::string> failureLines(const std::string& fileName, const ExpectationEvaluator& evaluator);

} // namespace korvanesim

#endif
