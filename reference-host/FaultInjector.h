#ifndef REFHOST_FAULT_INJECTOR_H
#define REFHOST_FAULT_INJECTOR_H

#include <stdexcept>
#include <string>

namespace refhost {

// Thrown by a host call that the injector was told to fail.
class InjectedFault : public std::runtime_error {
public:
    explicit InjectedFault(const std::string& site) : std::runtime_error("injected fault at " + site) {}
};

// Counts every call the library makes into the host (getVariableStore,
// registerVariable, findVariable, lock, unlock, getAlertProxy, log, setValue)
// and makes the k-th one throw InjectedFault. Disarmed (k = 0) it only counts.
class FaultInjector {
public:
    void failAt(unsigned long callNumber) { failingCall = callNumber; }
    void disarm() { failingCall = 0; }
    unsigned long calls() const { return count; }
    void resetCount() { count = 0; }
    // Called at the top of every host call.
    void onHostCall(const char* site) {
        ++count;
        if (failingCall != 0 && count == failingCall) {
            throw InjectedFault(site);
        }
    }

private:
    unsigned long count = 0;
    unsigned long failingCall = 0;
};

} // namespace refhost

#endif
