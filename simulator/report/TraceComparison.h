#ifndef KORVANE_SIM_REPORT_TRACE_COMPARISON_H
#define KORVANE_SIM_REPORT_TRACE_COMPARISON_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "simulator/report/ToleranceTube.h"

namespace korvanesim {

// What a comparison found for one variable.
struct Divergence {
    std::string name;
    Tolerance tolerance;
    long long judged = 0; // samples of the compared trace
    long long outside = 0; // of them, outside the tube
    boost::optional<TubeVerdict> first; // the first sample outside
    boost::optional<TubeVerdict> worst; // the farthest outside (the first of equals)
};

// A trace compared with its reference, variable by variable, each in a tube
// of its own tolerance, as both traces go (lockstep or not: each side is fed
// in its own time order). Memory holds only what the time tolerances span.
class TraceComparison {
public:
    TraceComparison(std::vector<std::string> names, std::vector<Tolerance> tolerances);

    // One sample of every variable, in the order of the names.
    void reference(long long timeMs, const long long* values);
    void compared(long long timeMs, const long long* values);
    // Both traces' samples of one time at once (runs in lockstep): what
    // needs no tube, an exact variable's, is compared value by value.
    void pair(long long timeMs, const long long* comparedValues, const long long* referenceValues);
    // Neither trace has more samples; judges what is left.
    void finish();

    const std::vector<Divergence>& divergences() const { return results; }
    bool within() const;

private:
    void collect(std::size_t variable);
    void note(Divergence& d, const TubeVerdict& v);

    std::vector<ToleranceTube> tubes;
    std::vector<bool> exact; // nothing tolerated: pair() needs no tube
    std::vector<Divergence> results;
};

// The report's lines: per variable its first divergence (time, both values),
// the worst deviation and where, and how many samples lie outside; or that
// it lies within its tolerance.
std::vector<std::string> formatDivergences(const TraceComparison& comparison,
                                           const std::string& referenceName);

// "exact", or the tolerance in words.
std::string describeTolerance(const Tolerance& tolerance);

} // namespace korvanesim

#endif
