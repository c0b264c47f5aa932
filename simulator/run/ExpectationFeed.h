#ifndef KORVANE_SIM_EXPECTATION_FEED_H
#define KORVANE_SIM_EXPECTATION_FEED_H

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/model/CycleSink.h"
#include "zobase/src/Variant.h"

namespace refhost {
class HostVariable;
} // namespace refhost

namespace korvanesim {

class BuiltHost;
class ExpectationEvaluator;

// Shows an evaluator every cycle's watched values, and the alerts scheduled
// and log lines written since the cycle before, at the cycle's time.
class ExpectationFeed : public CycleSink {
public:
    // Refuses (InputError "<file>: /expect: ...") a watched variable no one
    // registered. The host and the evaluator must outlive the feed.
    ExpectationFeed(const BuiltHost& host, ExpectationEvaluator& evaluator, const std::string& fileName);

    void cycleDone(long long cycle, long long nowMs) override;
    void runFinished() override;

private:
    const BuiltHost& host;
    ExpectationEvaluator& evaluator;
    std::vector<refhost::HostVariable*> watched;
    std::vector<zobase::Variant> values;
    std::size_t alertsSeen = 0;
    std::size_t linesSeen = 0;
};

} // namespace korvanesim

#endif
