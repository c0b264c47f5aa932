/*
 * Resolves the names an evaluator watches to the host's variables once, then passes each cycle's
 * values on by position. Alerts and log lines go straight through, and the end of the run closes
 * the evaluation.
 */
#include "simulator/run/ExpectationFeed.h"

#include "reference-host/HostVariable.h"
#include "hostkit/InputError.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "hostkit/HostBuilder.h"

namespace korvanesim {

ExpectationFeed::ExpectationFeed(const korvanekit::BuiltHost& built, ExpectationEvaluator& judge,
                                 const std::string& fileName)
    : host(built), evaluator(judge) {
    for (const std::string& name : evaluator.watched()) {
        watched.push_back(&host.registered(name, fileName + ": /expect"));
    }
    values.resize(watched.size());
}

void ExpectationFeed::alertScheduled(long long nowMs, const std::string& alertId,
                                     const std::string& instance) {
    evaluator.alertScheduled(nowMs, alertId, instance);
}

void ExpectationFeed::logLine(long long nowMs, const std::string& level, const std::string& text) {
    evaluator.logLine(nowMs, level, text);
}

void ExpectationFeed::cycleDone(long long, long long nowMs) {
    // The evaluator gets values without names, so values[w] has to stay in the order watched()
    // gave at construction.
    for (std::size_t w = 0; w < watched.size(); ++w) {
        values[w] = watched[w]->current();
    }
    evaluator.cycle(nowMs, values);
}

void ExpectationFeed::runFinished() { evaluator.finish(); }

} // namespace korvanesim
