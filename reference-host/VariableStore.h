#ifndef REFHOST_VARIABLE_STORE_H
#define REFHOST_VARIABLE_STORE_H

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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
//
// Threads. registerVariable, findVariable, add and find may come from any
// thread at any time, with or without the lock: the names have a mutex of
// their own, since the library creates logics and looks variables up without
// the lock, and callLogic asks for the store before it locks. A variable, once
// made, stays in place until the store is destroyed.
// lock and unlock: the variables' mutex, held by the library for one cycle.
// It is not re-entrant: a second lock from the thread that holds it, or an
// unlock from another thread or without a lock, throws LockMisuse instead of
// deadlocking or corrupting the mutex. The host takes the same lock whenever
// it touches variables while cycles may run.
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
    // Every variable, ordered by name: the names are hashed, so this sorts a copy.
    std::vector<HostVariable*> variables() const;

    // Applies to every variable, present and future; see HostVariable::setRecordWrites.
    void setRecordWrites(bool on);

    bool isLocked() const;
    unsigned long lockCount() const { return locks; }
    unsigned long unlockCount() const { return unlocks; }

private:
    FaultInjector* faults;
    // Hashed: a lookup compares one name whatever the store's size and the
    // order of the lookups (an ordered map compares about twenty in a store of
    // a million). The nodes keep each variable in place.
    std::unordered_map<std::string, HostVariable> byName;
    mutable std::mutex namesMutex;  // guards byName and recordWrites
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
