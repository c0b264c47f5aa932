#ifndef KORVANE_SIM_REPORT_TOLERANCE_TUBE_H
#define KORVANE_SIM_REPORT_TOLERANCE_TUBE_H

#include <deque>

#include <boost/optional.hpp>

#include "simulator/model/Tolerance.h"

namespace korvanesim {

// The verdict on one sample of the compared trace.
struct TubeVerdict {
    long long timeMs;
    long long value;
    bool inside;
    // What the reference holds at that time (its last sample at or before
    // it); none before the reference's first sample.
    boost::optional<long long> reference;
    // How far the value lies outside the tube (0 inside); with no reference
    // sample within the time tolerance, the whole value is off.
    double distance;
};

// The tube around a sample-and-hold reference trace: sample i (t, y) spans
// the times [t − τ, t' + τ) (t' the next sample's time; the last sample's
// span is closed at t + τ) and the values y ± ε, ε = max(absolute,
// relative × |y|). The tube is the union of these spans, which also covers
// each step between consecutive values; a compared sample passes when it
// lies in it. Both traces are fed in time order, interleaved as they come;
// a compared sample is judged once the reference has passed its time + τ
// (or ended), so memory holds only the samples within 2τ.
class ToleranceTube {
public:
    explicit ToleranceTube(const Tolerance& tolerance);

    void reference(long long timeMs, long long value);
    void compared(long long timeMs, long long value);
    // The reference has no more samples.
    void endReference();

    // The next judged sample of the compared trace, if one can be judged yet.
    bool verdict(TubeVerdict& out);

private:
    struct Span {
        long long timeMs;
        long long value;
        double low;
        double high;
    };
    struct Sample {
        long long timeMs;
        long long value;
    };

    bool judgeable(const Sample& sample) const;
    TubeVerdict judge(const Sample& sample);

    Tolerance tolerance;
    bool exact;
    std::deque<Span> spans; // from the first that can still cover a pending sample
    std::deque<Sample> pending;
    bool referenceEnded = false;
};

} // namespace korvanesim

#endif
