#ifndef KORVANE_SIM_RUN_LOGIC_FAILURES_H
#define KORVANE_SIM_RUN_LOGIC_FAILURES_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "hostkit/CycleSink.h"

namespace korvanesim {

// The instances that threw during a run, as the cycle loop reports them: for
// each, the first failure's text and how many cycles it failed in, so that a
// logic throwing every cycle gives one line, not one a cycle. Called from the
// cycle loop's thread only.
class LogicFailures : public korvanekit::CycleSink {
public:
    explicit LogicFailures(std::size_t instances) : instanceCount(instances) {}

    void logicFailed(long long nowMs, std::size_t instance, const std::string& text) override;
    void cycleDone(long long, long long) override {}

    // One line an instance that failed, in instance order: its first
    // failure, then how many more cycles failed.
    std::vector<std::string> lines() const;
    bool any() const { return !failedByInstance.empty(); }

private:
    struct Failed {
        long long cycles = 0;
        std::string first;
    };
    // Only the instances that failed: a fleet's run keeps nothing for the rest.
    std::map<std::size_t, Failed> failedByInstance;
    std::size_t instanceCount;
};

} // namespace korvanesim

#endif
