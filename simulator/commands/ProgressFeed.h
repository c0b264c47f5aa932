#ifndef KORVANE_SIM_PROGRESS_FEED_H
#define KORVANE_SIM_PROGRESS_FEED_H

#include <algorithm>
#include <cstddef>

#include "hostkit/CycleSink.h"
#include "simulator/report/ProgressLine.h"
#include "hostkit/WallClock.h"

namespace korvanesim {

// Keeps a progress line up to date as the cycles run, looking at the wall
// clock about every 100,000 instance cycles.
class ProgressFeed : public korvanekit::CycleSink {
public:
    ProgressFeed(ProgressLine& line, std::size_t instances)
        : progress(line),
          checkEvery(
              std::max<long long>(1, 100000 / static_cast<long long>(std::max<std::size_t>(1, instances)))),
          nextCheck(checkEvery) {}

    void runStarted() override { progress.start(korvanekit::realSeconds()); }
    void cycleDone(long long cycle, long long) override {
        if (cycle + 1 == nextCheck) {
            progress.update(cycle + 1, korvanekit::realSeconds());
            nextCheck += checkEvery;
        }
    }
    void runFinished() override { progress.finish(); }

private:
    ProgressLine& progress;
    const long long checkEvery;
    long long nextCheck;
};

} // namespace korvanesim

#endif
