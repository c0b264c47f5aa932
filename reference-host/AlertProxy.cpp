/*
 * Each handle turns a schedule or cancel into an event for the shared journal, which under one
 * mutex counts it, tells the listener and keeps it while there is room.
 */
#include "reference-host/AlertProxy.h"

#include <utility>

namespace refhost {

void AlertJournal::record(AlertEvent event) {
    std::lock_guard<std::mutex> guard(mutex);
    Counts& count = byId[event.alertId];
    ++(event.kind == AlertEvent::SCHEDULE ? count.scheduled : count.cancelled);
    ++recorded;
    if (listener != nullptr) {
        // The mutex is held here and is not re-entrant, so a listener must not call back into
        // record or setListener.
        listener->alertEvent(event);
    }
    if (list.size() < keep) {
        list.push_back(std::move(event));
    }
}

void AlertJournal::setListener(AlertListener* newListener) {
    std::lock_guard<std::mutex> guard(mutex);
    listener = newListener;
}

AlertProxy::AlertProxy(const std::string& alertId, const std::string& logicName,
                       boost::optional<std::string> instanceName, AlertJournal& journal)
    : alertId(&alertId), logicName(&logicName), instanceName(std::move(instanceName)), journal(journal) {}

void AlertProxy::schedule() {
    journal.record(AlertEvent{AlertEvent::SCHEDULE, *alertId, *logicName, instanceName});
}

void AlertProxy::cancel() {
    journal.record(AlertEvent{AlertEvent::CANCEL, *alertId, *logicName, instanceName});
}

} // namespace refhost
