// The six alert operations of ControlLogicBase. A handle the host refused is
// stored as null; acting on it is a quiet no-op, not an error.
#include "zobase/src/zologic/ControlLogicBase.h"

#include "zobase/src/LocatedThrow.h"

namespace zobase {
namespace zologic {

namespace {

enum AlertAction { SCHEDULE, CANCEL };

// Whatever is not SCHEDULE cancels, so a further action needs a branch of its own here.
void act(IAlertProxy* proxy, AlertAction action) {
    if (proxy == nullptr) {
        return;
    }
    if (action == SCHEDULE) {
        proxy->schedule();
    } else {
        proxy->cancel();
    }
}

// True when the id is declared in the map (whether or not its handle is null).
bool actOn(const ControlLogicBase::Alerts& alerts, const std::string& id, AlertAction action) {
    // The result speaks only of the declaration: false makes the callers throw or try the next
    // map, while a null handle still counts as found.
    const auto found = alerts.find(id);
    if (found == alerts.end()) {
        return false;
    }
    act(found->second, action);
    return true;
}

} // namespace

// Looks only at the ids declared in the instance's own section; a global alert with the same id is
// not considered. The throw stands in each operation rather than in a shared helper, so its
// location names the operation that was called.
void ControlLogicBase::scheduleInstanceAlert(const std::string& id) {
    if (!actOn(instanceAlerts, id, SCHEDULE)) {
        ZOBASE_THROW(AlertNotFoundException, "Unable to find instance alert with id:  = " + id +
                                                 " in logic " + header.logicName +
                                                 " (instance: " + instance.name + ")");
    }
}

// The message names no instance, as global handles are requested from the host without an instance
// name.
void ControlLogicBase::scheduleGlobalAlert(const std::string& id) {
    if (!actOn(globalAlerts, id, SCHEDULE)) {
        ZOBASE_THROW(AlertNotFoundException,
                     "Unable to find global alert with id:  = " + id + " in logic " + header.logicName);
    }
}

void ControlLogicBase::cancelInstanceAlert(const std::string& id) {
    if (!actOn(instanceAlerts, id, CANCEL)) {
        ZOBASE_THROW(AlertNotFoundException, "Unable to find instance alert with id:  = " + id +
                                                 " in logic " + header.logicName +
                                                 " (instance: " + instance.name + ")");
    }
}

void ControlLogicBase::cancelGlobalAlert(const std::string& id) {
    if (!actOn(globalAlerts, id, CANCEL)) {
        ZOBASE_THROW(AlertNotFoundException,
                     "Unable to find global alert with id:  = " + id + " in logic " + header.logicName);
    }
}

// The instance map comes first and the global map is tried only if the id is not declared there.
// With an id in both maps, only the instance alert is scheduled; if its handle is null, nothing
// happens at all, as the search has already ended.
void ControlLogicBase::scheduleAlert(const std::string& id) {
    if (!actOn(instanceAlerts, id, SCHEDULE) && !actOn(globalAlerts, id, SCHEDULE)) {
        ZOBASE_THROW(AlertNotFoundException, "Neither global nor instance alert found with id:  = " + id +
                                                 " in logic " + header.logicName);
    }
}

// Keeps the search order of scheduleAlert, so that an id declared in both maps cancels the same
// alert that scheduling it started.
void ControlLogicBase::cancelAlert(const std::string& id) {
    if (!actOn(instanceAlerts, id, CANCEL) && !actOn(globalAlerts, id, CANCEL)) {
        ZOBASE_THROW(AlertNotFoundException, "Neither global nor instance alert found with id:  = " + id +
                                                 " in logic " + header.logicName);
    }
}

} // namespace zologic
} // namespace zobase
