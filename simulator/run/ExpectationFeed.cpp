#include "simulator/run/ExpectationFeed.h"

#include "reference-host/Manager.h"
#include "simulator/model/InputError.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "simulator/run/HostBuilder.h"
#include "simulator/run/LogLevelName.h"

namespace korvanesim {

ExpectationFeed::ExpectationFeed(const BuiltHost& built, ExpectationEvaluator& judge,
                                 const std::string& fileName)
    : host(built), evaluator(judge) {
    for (const std::string& name : evaluator.watched()) {
        refhost::HostVariable* variable = host.variable(name);
        if (variable == nullptr) {
            throw InputError(fileName + ": /expect: the variable \"" + name +
                             "\" was never registered by the library");
        }
        watched.push_back(variable);
    }
    values.resize(watched.size());
}

void ExpectationFeed::cycleDone(long long, long long nowMs) {
    const std::vector<refhost::AlertEvent>& alerts = host.manager().alertEvents();
    for (; alertsSeen < alerts.size(); ++alertsSeen) {
        const refhost::AlertEvent& event = alerts[alertsSeen];
        if (event.kind == refhost::AlertEvent::SCHEDULE) {
            evaluator.alertScheduled(nowMs, event.alertId, event.instanceName ? *event.instanceName : "");
        }
    }
    const std::vector<refhost::LogLine>& lines = host.manager().logLines();
    for (; linesSeen < lines.size(); ++linesSeen) {
        const refhost::LogLine& line = lines[linesSeen];
        evaluator.logLine(nowMs, levelName(line.level),
                          line.logicName + "/" + line.instanceName + ": " + line.text);
    }
    for (std::size_t w = 0; w < watched.size(); ++w) {
        values[w] = watched[w]->current();
    }
    evaluator.cycle(nowMs, values);
}

void ExpectationFeed::runFinished() { evaluator.finish(); }

} // namespace korvanesim
