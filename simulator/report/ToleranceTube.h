#ifndef KORVANE_SIM_REPORT_TOLERANCE_TUBE_H
#define KORVANE_SIM_REPORT_TOLERANCE_TUBE_H

#include <cstddef>
#include <vector>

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
    // A queue in one vector: cheap to index, its front dropped in O(1) and
    // the storage compacted once half of it is dropped.
    template <typename T> class Window {
    public:
        void push_back(const T& item) { items.push_back(item); }
        bool empty() const { return head == items.size(); }
        std::size_t size() const { return items.size() - head; }
        const T& operator[](std::size_t i) const { return items[head + i]; }
        const T& front() const { return items[head]; }
        const T& back() const { return items.back(); }
        void drop(std::size_t n) {
            head += n;
            if (head >= 64 && 2 * head >= items.size()) {
                items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
                head = 0;
            }
        }

    private:
        std::vector<T> items;
        std::size_t head = 0;
    };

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
    // Without a time tolerance: only the span holding at the sample's time counts.
    TubeVerdict judgeAtOnce(const Sample& sample);

    Tolerance tolerance;
    bool exact;
    Window<Span> spans; // from the first that can still cover a pending sample
    Window<Sample> pending;
    bool referenceEnded = false;
};

} // namespace korvanesim

#endif
