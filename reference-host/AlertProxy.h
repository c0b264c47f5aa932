#ifndef REFHOST_ALERT_PROXY_H
#define REFHOST_ALERT_PROXY_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "zobase/src/zologic/IAlertProxy.h"

namespace refhost {

struct AlertEvent {
    enum Kind { SCHEDULE, CANCEL };
    Kind kind;
    std::string alertId;
    std::string logicName;
    boost::optional<std::string> instanceName;
};

// One alert handle; appends every schedule and cancel to a journal shared by
// all handles of a manager, so the order across handles is kept.
class AlertProxy : public zobase::IAlertProxy {
public:
    AlertProxy(std::string alertId, std::string logicName,
               boost::optional<std::string> instanceName, std::vector<AlertEvent>& journal);
    void schedule() override;
    void cancel() override;

    const std::string& id() const { return alertId; }
    const boost::optional<std::string>& instance() const { return instanceName; }

private:
    std::string alertId;
    std::string logicName;
    boost::optional<std::string> instanceName;
    std::vector<AlertEvent>& journal;
};

} // namespace refhost

#endif
