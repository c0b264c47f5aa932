#ifndef KORVANE_SIM_RUN_TREND_REPLAY_H
#define KORVANE_SIM_RUN_TREND_REPLAY_H

#include <map>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "simulator/load/TrendInput.h"
#include "simulator/load/TrendReader.h"
#include "zobase/src/Variant.h"

namespace refhost {
class HostVariable;
class VariableStore;
} // namespace refhost

namespace korvanesim {

// A recording played into a host as the run goes: before each cycle, every
// row due by then is written to the variables its points map to. One row is
// read ahead; memory does not grow with the file. A cell the mapping cannot
// take ends the run with an InputError naming file:line:column.
// Single-threaded: called from the cycle loop between cycles, while no cycle runs.
class TrendReplay {
public:
    // Every variable the mapping names must exist in store (else InputError
    // naming where).
    TrendReplay(const TrendInput& input, refhost::VariableStore& store, const std::string& scenarioFile);

    // Writes every row at or before nowMs.
    void applyDue(long long nowMs);
    // With a clock column: the next row is the next cycle. Gives its clock
    // reading (ns since the first row) and time; false at the end.
    bool nextCycle(long long& clockNs, long long& timeMs);
    // Writes the row nextCycle gave.
    void applyCycle();

    bool hasClock() const { return reader.hasClock(); }

private:
    struct TextState {
        const TextMeaning* meaning = nullptr; // the set-meaning in force, if any
        zobase::Variant restore; // what its variable goes back to
    };

    void advance();
    void apply(const TrendRow& row);
    void endText(std::size_t point);

    const TrendInput& input;
    TrendReader reader;
    std::vector<refhost::HostVariable*> targets; // per point
    std::vector<TextState> textStates; // per point
    std::map<const TextMeaning*, refhost::HostVariable*> meaningTargets;
    TrendRow row;
    bool rowPending = false;
    std::string why;
};

} // namespace korvanesim

#endif
