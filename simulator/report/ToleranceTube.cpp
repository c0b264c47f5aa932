/*
 * Judges a compared trace against a band around a reference trace, sample by sample. Reference
 * samples become spans with precomputed value limits, while compared samples wait in a queue until
 * no later reference sample can change their verdict. The caller feeds both sides in time order
 * and drains verdicts from the front of that queue. Judging also discards spans that have ended,
 * so a sample earlier than one already judged would miss its spans. Ending the reference releases
 * whatever still waits.
 */
#include "simulator/report/ToleranceTube.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvanesim {

// Exact concerns values only: a time tolerance may still be set, and then several spans can cover
// one sample.
ToleranceTube::ToleranceTube(const Tolerance& t) : tolerance(t), exact(t.absolute == 0 && t.relative == 0) {}

void ToleranceTube::reference(long long timeMs, long long value) {
    const double y = static_cast<double>(value);
    // The wider tolerance wins: for a value of 200 with absolute 5 and relative 0.1, epsilon is 20
    // and the span runs from 180 to 220.
    const double epsilon = std::max(tolerance.absolute, tolerance.relative * std::fabs(y));
    spans.push_back(Span{timeMs, value, y - epsilon, y + epsilon});
}

void ToleranceTube::compared(long long timeMs, long long value) { pending.push_back(Sample{timeMs, value}); }

void ToleranceTube::endReference() { referenceEnded = true; }

bool ToleranceTube::judgeable(const Sample& sample) const {
    // A later reference sample could still reach back to cover this one.
    return referenceEnded || (!spans.empty() && spans.back().timeMs > sample.timeMs + tolerance.timeMs);
}

bool ToleranceTube::verdict(TubeVerdict& out) {
    if (pending.empty() || !judgeable(pending.front())) {
        return false;
    }
    out = judge(pending.front());
    pending.drop(1);
    return true;
}

TubeVerdict ToleranceTube::judgeAtOnce(const Sample& sample) {
    const long long t = sample.timeMs;
    // The one span that holds at t: the last to start at or before it.
    std::size_t holding = spans.size();
    while (holding > 0 && spans[holding - 1].timeMs > t) {
        --holding;
    }
    TubeVerdict v{t, sample.value, false, boost::none, 0};
    if (holding == 0) {
        v.distance = std::fabs(static_cast<double>(sample.value));
        return v;
    }
    // Taken before the drop, which shifts the positions. It can be true only once the reference
    // has ended, since judgeable() otherwise demands a span later than t.
    const bool last = holding == spans.size();
    spans.drop(holding - 1);
    const Span& s = spans.front();
    v.reference = s.value;
    // After the reference's end only its last instant is covered.
    if (last && t > s.timeMs) {
        v.distance = std::fabs(static_cast<double>(sample.value));
        return v;
    }
    const double x = static_cast<double>(sample.value);
    // Exact values are compared as integers, because doubles cannot tell neighbouring values apart
    // beyond 2^53.
    v.inside = exact ? sample.value == s.value : s.low <= x && x <= s.high;
    if (!v.inside) {
        v.distance =
            exact ? std::fabs(x - static_cast<double>(s.value)) : (x < s.low ? s.low - x : x - s.high);
    }
    return v;
}

TubeVerdict ToleranceTube::judge(const Sample& sample) {
    const long long t = sample.timeMs;
    const long long tau = tolerance.timeMs;
    if (tau == 0) {
        return judgeAtOnce(sample);
    }
    // Span i ends where span i + 1 starts, plus τ: drop those ended by t, for
    // every later sample comes no earlier.
    std::size_t ended = 0;
    // With spans starting at 0, 100 and 200 and a tolerance of 50, t = 150 drops the first, whose
    // end at 150 is exclusive. The last span is never dropped here.
    while (spans.size() >= ended + 2 && spans[ended + 1].timeMs + tau <= t) {
        ++ended;
    }
    spans.drop(ended);
    TubeVerdict v{t, sample.value, false, boost::none, 0};
    // The limits start inverted, so the first covering span sets both.
    long long lowValue = std::numeric_limits<long long>::max();
    long long highValue = std::numeric_limits<long long>::min();
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    bool covered = false;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        if (s.timeMs <= t) {
            v.reference = s.value;
        }
        const bool last = i + 1 == spans.size() && referenceEnded;
        const bool starts = s.timeMs - tau <= t;
        const bool lasts =
            i + 1 < spans.size() ? t < spans[i + 1].timeMs + tau : (last ? t <= s.timeMs + tau : true);
        // Spans are in time order, so none after this one can have started either.
        if (!starts) {
            break;
        }
        if (lasts) {
            covered = true;
            lowValue = std::min(lowValue, s.value);
            highValue = std::max(highValue, s.value);
            // The limits stretch over all covering spans, which admits values between them. If the
            // reference steps from 10 to 20 at 1000, with time tolerance 100 and absolute 1, a
            // sample at 950 may be anything from 9 to 21.
            low = std::min(low, s.low);
            high = std::max(high, s.high);
        }
    }
    if (!covered) {
        v.distance = std::fabs(static_cast<double>(sample.value));
        return v;
    }
    if (exact) {
        v.inside = lowValue <= sample.value && sample.value <= highValue;
        const double x = static_cast<double>(sample.value);
        v.distance = v.inside ? 0
                              : (sample.value < lowValue ? static_cast<double>(lowValue) - x
                                                         : x - static_cast<double>(highValue));
        return v;
    }
    const double x = static_cast<double>(sample.value);
    v.inside = low <= x && x <= high;
    v.distance = v.inside ? 0 : (x < low ? low - x : x - high);
    return v;
}

} // namespace korvanesim
