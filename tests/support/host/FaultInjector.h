#ifndef TESTS_SUPPORT_HOST_FAULT_INJECTOR_H
#define TESTS_SUPPORT_HOST_FAULT_INJECTOR_H

#include <atomic>
#include <stdexcept>
#include <string>

namespace testhost {

// Thrown by a host call that the injector was told to fail.
class InjectedFault : public std::runtime_error {
public:
    explicit InjectedFault(const std::string& site) : std::runtime_error("injected fault at " + site) {}
};

// Counts every call the library makes into the host (getVariableStore,
// registerVariable, findVariable, lock, unlock, getAlertProxy, log, setValue)
// and makes the k-th one throw InjectedFault. Disarmed (k = 0) it only counts.
// Host calls come from any thread; each one gets its own number, so exactly
// one call fails however the threads interleave.
class FaultInjector {
public:
    void failAt(unsigned long callNumber) { failingCall.store(callNumber); }
    void disarm() { failingCall.store(0); }
    unsigned long calls() const { return count.load(); }
    void resetCount() { count.store(0); }
    // Called at the top of every host call.
    void onHostCall(const char* site) {
        const unsigned long number = count.fetch_add(1, std::memory_order_relaxed) + 1;
        if (number == failingCall.load(std::memory_order_relaxed)) {
            throw InjectedFault(site);
        }
    }

private:
    std::atomic<unsigned long> count{0};
    std::atomic<unsigned long> failingCall{0};
};

} // namespace testhost

#endif
