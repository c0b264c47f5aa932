#include "AlertProxy.h"

#include <utility>

namespace refhost {

AlertProxy::AlertProxy(std::string alertId, std::string logicName,
                       boost::optional<std::string> instanceName, std::vector<AlertEvent>& journal)
    : alertId(std::move(alertId)), logicName(std::move(logicName)),
      instanceName(std::move(instanceName)), journal(journal) {}

void AlertProxy::schedule() {
    journal.push_back(AlertEvent{AlertEvent::SCHEDULE, alertId, logicName, instanceName});
}

void AlertProxy::cancel() {
    journal.push_back(AlertEvent{AlertEvent::CANCEL, alertId, logicName, instanceName});
}

} // namespace refhost
