#ifndef KORVANE_SIM_EXPECTATION_EVALUATOR_H
#define KORVANE_SIM_EXPECTATION_EVALUATOR_H

#include <map>
#include <string>
#include <vector>

#include "simulator/model/Expectation.h"
#include "zobase/src/Variant.h"

namespace korvanesim {

struct ExpectationOutcome {
    bool failed = false;
    long long atMs = 0; // first time it failed
    std::string found; // what was there instead
};

// Judges expectations while a run goes: it sees each cycle's values once, so
// it works the same whether the run keeps its samples or streams them out.
// A check is looked at only from its start until it is decided, so the cost
// grows with the cycles plus the checks (and the cycles each interval spans),
// not with their product.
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

    // Checks in the order they start, and those started and not yet decided.
    struct Schedule {
        std::vector<std::size_t> byStart;
        std::size_t started = 0;
        std::vector<std::size_t> open;
        // Moves those starting at or before atMs into open.
        void startUntil(const std::vector<Expectation>& checks, long long atMs);
    };
    // For each line or alert schedule: the open checks it may decide, by
    // level or alert id; a check leaves once decided or past its end.
    template <typename Matches>
    void occurrence(Schedule& schedule, long long atMs, Matches matches, const std::string& what);

    std::vector<Expectation> checks;
    std::vector<ExpectationOutcome> results;
    std::vector<State> states;
    std::vector<std::string> names;
    long long lastCycleMs = 0;
    Schedule values; // checks of a variable
    std::map<std::string, Schedule> alerts; // by alert id
    std::map<std::string, Schedule> logs; // by level
};

// "<file>: <pointer>: at <t> s: expected <...>; found <...>", one line.
std::string formatFailure(const std::string& fileName, const Expectation& expectation,
                          const ExpectationOutcome& outcome);
// One such line for every expectation that failed, in file order.
std::vector<std::string> failureLines(const std::string& fileName, const ExpectationEvaluator& evaluator);

} // namespace korvanesim

#endif
