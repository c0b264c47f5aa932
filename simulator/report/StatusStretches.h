#ifndef KORVANE_SIM_REPORT_STATUS_STRETCHES_H
#define KORVANE_SIM_REPORT_STATUS_STRETCHES_H

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/model/Trace.h"

namespace korvanesim {

struct StatusStretch {
    std::string variable;
    long long fromMs;
    long long toMs;
};

// Where each status series of a layout (one a recording sets while its point
// is unavailable) is not 0, as the plots shade it. A stretch still open at
// the end lasts to the last cycle's end.
class StatusStretches : public TraceSink {
public:
    explicit StatusStretches(const TraceLayout& layout);
    void sample(long long cycle, long long timeMs, const long long* values) override;

    bool watching() const { return !watched.empty(); }
    // By start.
    std::vector<StatusStretch> stretches() const;

private:
    std::vector<std::size_t> watched; // the series' indices
    std::vector<std::string> names;
    std::vector<long long> openSince; // per watched series; -1: not open
    std::vector<StatusStretch> closed;
    long long lastMs = 0;
    long long period;
};

} // namespace korvanesim

#endif
