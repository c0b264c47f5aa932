#ifndef KORVANE_SIM_EXPECTATION_FEED_H
#define KORVANE_SIM_EXPECTATION_FEED_H

#include <cstddef>
#include <string>
#include <vector>

#include "hostkit/CycleSink.h"
#include "zobase/src/Variant.h"

namespace refhost {
class HostVariable;
} // namespace refhost

namespace korvanekit {
class BuiltHost;
}

namespace korvanesim {

class ExpectationEvaluator;

// Shows an evaluator every cycle's watched values, and the alerts scheduled
// and log lines written during the cycle, at the cycle's time, as they come.
class ExpectationFeed : public korvanekit::CycleSink {
public:
    // Refuses (InputError "<file>: /expect: ...") a watched variable no one
    // registered. The host and the evaluator must outlive the feed.
    ExpectationFeed(const korvanekit::BuiltHost& host, ExpectationEvaluator& evaluator, const std::string& fileName);

    void alertScheduled(long long nowMs, const std::string& alertId, const std::string& instance) override;
    void logLine(long long nowMs, const std::string& level, const std::string& text) override;
    void cycleDone(long long cycle, long long nowMs) override;
    void runFinished() override;

private:
    const korvanekit::BuiltHost& host;
    ExpectationEvaluator& evaluator;
    std::vector<refhost::HostVariable*> watched;
    std::vector<zobase::Variant> values;
};

} // namespace korvanesim

#endif
