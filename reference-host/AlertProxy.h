#ifndef REFHOST_ALERT_PROXY_H
#define REFHOST_ALERT_PROXY_H

#include <mutex>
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

// Every schedule and cancel of one manager's handles, in the order they
// arrived. Logics call their handles from their constructors (without the
// store's lock) and from their cycles (with it), on any thread, so recording
// takes a lock of its own.
class AlertJournal {
public:
    void record(AlertEvent event);
    // The live journal: read it only while no logic is created or run.
    const std::vector<AlertEvent>& events() const { return list; }

private:
    std::mutex mutex;
    std::vector<AlertEvent> list;
};

// One alert handle; appends every schedule and cancel to the journal that all
// handles of a manager share, so the order across handles is kept.
// schedule and cancel may come from any thread, with or without the store's lock.
class AlertProxy : public zobase::IAlertProxy {
public:
    AlertProxy(std::string alertId, std::string logicName, boost::optional<std::string> instanceName,
               AlertJournal& journal);
    void schedule() override;
    void cancel() override;

    const std::string& id() const { return alertId; }
    const boost::optional<std::string>& instance() const { return instanceName; }

private:
    const std::string alertId;
    const std::string logicName;
    const boost::optional<std::string> instanceName;
    AlertJournal& journal;
};

} // namespace refhost

#endif
