#ifndef REFHOST_ALERT_PROXY_H
#define REFHOST_ALERT_PROXY_H

#include <cstddef>
#include <map>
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

// Told of every schedule and cancel as it arrives, on the thread that made
// it, with the journal's lock held: one call at a time.
class AlertListener {
public:
    virtual ~AlertListener() = default;
    virtual void alertEvent(const AlertEvent& event) = 0;
};

// The schedules and cancels of one manager's handles, in the order they
// arrived: the first `kept` of them, and counts by alert id of all. Logics
// call their handles from their constructors (without the store's lock) and
// from their cycles (with it), on any thread, so recording takes a lock of
// its own. Memory stays flat however long a host runs.
class AlertJournal {
public:
    struct Counts {
        unsigned long long scheduled = 0;
        unsigned long long cancelled = 0;
    };

    explicit AlertJournal(std::size_t kept) : keep(kept) {}
    void record(AlertEvent event);
    void setListener(AlertListener* listener);
    // The live journal: read it only while no logic is created or run.
    const std::vector<AlertEvent>& events() const { return list; }
    const std::map<std::string, Counts>& counts() const { return byId; }
    unsigned long long total() const { return recorded; }

private:
    std::mutex mutex;
    std::size_t keep;
    std::vector<AlertEvent> list;
    std::map<std::string, Counts> byId;
    unsigned long long recorded = 0;
    AlertListener* listener = nullptr;
};

// One alert handle; appends every schedule and cancel to the journal that all
// handles of a manager share, so the order across handles is kept.
// schedule and cancel may come from any thread, with or without the store's lock.
// A fleet has a handle an instance but few alert ids and logic names: the
// handle points at texts its manager keeps once, which must outlive it.
class AlertProxy : public zobase::IAlertProxy {
public:
    AlertProxy(const std::string& alertId, const std::string& logicName,
               boost::optional<std::string> instanceName, AlertJournal& journal);
    void schedule() override;
    void cancel() override;

    const std::string& id() const { return *alertId; }
    const boost::optional<std::string>& instance() const { return instanceName; }

private:
    const std::string* const alertId;
    const std::string* const logicName;
    const boost::optional<std::string> instanceName;
    AlertJournal& journal;
};

} // namespace refhost

#endif
