#ifndef REFHOST_VARIABLE_STORE_H
#define REFHOST_VARIABLE_STORE_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "HostVariable.h"
#include "zobase/src/zologic/IVariableStore.h"

namespace refhost {

class FaultInjector;

// Thrown for an unlock without a lock, a second lock from the thread that
// holds it, or destruction while locked.
class LockMisuse : public std::logic_error {
public:
    explicit LockMisuse(const std::string& what) : std::logic_error(what) {}
};

// Host variables by host-wide name behind a real mutex.
class VariableStore : public zobase::IVariableStore {
public:
    explicit VariableStore(FaultInjector* faults = nullptr);
    ~VariableStore() override;

    // Creates the variable on first registration, else returns the existing one unchanged.
    zobase::Variable* registerVariable(const zobase::VariableInfo& info) override;
    zobase::Variable* findVariable(const std::string& name) override;
    void lock() override;
    void unlock() override;

    // Host side: create (or find) a variable without counting it as a library call.
    HostVariable& add(const zobase::VariableInfo& info);
    HostVariable* find(const std::string& name) const;
    const std::map<std::string, std::unique_ptr<HostVariable> >& variables() const { return byName; }

    // Applies to every variable, present and future; see HostVariable::setRecordWrites.
    void setRecordWrites(bool on);

    bool isLocked() const;
    unsigned long lockCount() const { return locks; }
    unsigned long unlockCount() const { return unlocks; }

private:
    FaultInjector* faults;
    std::map<std::string, std::unique_ptr<HostVariable> > byName;
    mutable std::mutex namesMutex;  // guards byName; lookups run outside the cycle lock
    bool recordWrites = true;
    std::mutex variablesMutex;      // the lock the library takes for a cycle
    // Written only by the thread that holds variablesMutex; atomic so that a
    // misuse check or a counter read from another thread is no data race.
    std::atomic<std::thread::id> holder{std::thread::id()};
    std::atomic<unsigned long> locks{0};
    std::atomic<unsigned long> unlocks{0};
};

} // namespace refhost

#endif
