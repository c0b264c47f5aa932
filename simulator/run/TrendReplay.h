#ifndef KORVANE_SIM_RUN_TREND_REPLAY_H
#define KORVANE_SIM_RUN_TREND_REPLAY_H

#include <map>
#include <string>
#include <vector>

#include "simulator/load/TrendInput.h"
#include "simulator/load/TrendReader.h"
#include "simulator/model/RunReport.h"
#include "hostkit/CycleLoop.h"
#include "zobase/src/Variant.h"

namespace refhost {
class HostVariable;
} // namespace refhost

namespace korvanekit {
class BuiltHost;
}

namespace korvanesim {

// A recording as an input source: before each cycle, every row due by then
// is written to the variables its points map to (with a clock column:
// exactly the cycle's own row, and the recording times the cycles). One row
// is read ahead, so memory does not grow with the file. A cell the mapping
// cannot take ends the run with an InputError naming file:line:column.
// Called from the cycle loop only, between cycles.
class TrendReplay : public korvanekit::InputSource, public korvanekit::CycleClock {
public:
    // Refuses (InputError at /trend) a variable no one registered. The input
    // must outlive the replay.
    TrendReplay(const korvanekit::BuiltHost& host, const TrendInput& input, const std::string& scenarioFile);

    void applyDue(long long nowMs) override;
    void nextCycleTime(long long& sinceStartNs, long long& nowMs) override;

    // What the recording has given so far: rows, lines passed over, each point's values.
    RecordingReport report() const;

private:
    struct TextState {
        const TextMeaning* meaning = nullptr; // the set-meaning in force, if any
        zobase::Variant restore; // what its variable goes back to
    };

    void advance();
    void count(const TrendCell& cell, long long timeMs, bool text);
    void apply(const TrendRow& row);
    void endText(std::size_t point) { end(textStates[point]); }
    void end(TextState& state);
    // Puts meaning in force through state, ending the one before.
    void holdMeaning(TextState& state, const TextMeaning* meaning);

    const TrendInput& input;
    TrendReader reader;
    std::vector<refhost::HostVariable*> targets; // per point
    std::vector<TextState> textStates; // per point
    std::vector<TextState> statusStates; // per point: its status flags' meaning, apart from its texts
    std::map<const TextMeaning*, refhost::HostVariable*> meaningTargets;
    TrendRow row;
    bool rowPending = false;
    std::string why;
    std::vector<RecordedPointReport> tally; // per point
};

} // namespace korvanesim

#endif
