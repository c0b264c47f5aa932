#ifndef TESTS_SUPPORT_HOST_TEST_HOST_H
#define TESTS_SUPPORT_HOST_TEST_HOST_H

// The reference host with the instruments tests, fuzzers and benchmarks use:
// every host call counted and, on request, failed; every write of the library
// recorded; misuse of the store's lock reported; alert handles refused.
// Threads: as the reference host (see reference-host/Manager.h); faults(),
// refuseAlert, storeRequests, isLocked and the lock counters may be used from
// any thread at any time, a variable's journal only under the store's lock or
// while no cycle runs.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reference-host/Manager.h"
#include "tests/support/host/FaultInjector.h"

namespace testhost {

// A host variable that writes down every value the library passes to
// setValue, with its flag, and counts setValue as a host call.
class RecordingVariable : public refhost::HostVariable {
public:
    RecordingVariable(const zobase::VariableInfo& description, FaultInjector& faults, bool recordWrites);

    // The write is recorded even while forced.
    void setValue(const zobase::Variant& newValue, bool flag) override;

    // Every value the library passed to setValue, in order, with its flag.
    const std::vector<zobase::Variant>& writes() const;
    const std::vector<bool>& writeFlags() const;
    void clearWrites();
    // Off: setValue keeps no journal and allocates nothing (for allocation-free
    // cycles). May be called at any time.
    void setRecordWrites(bool on) { recordWrites.store(on, std::memory_order_relaxed); }
    bool recordsWrites() const { return recordWrites.load(std::memory_order_relaxed); }

private:
    struct WriteJournal {
        std::vector<zobase::Variant> values;
        std::vector<bool> flags;
    };
    static const WriteJournal& noWrites();

    FaultInjector& faults;
    // Made on the first recorded write: most variables of a large store are
    // never written, and two empty vectors would cost each of them 64 bytes.
    std::unique_ptr<WriteJournal> journal;
    std::atomic<bool> recordWrites;
};

// Thrown for an unlock without a lock, a second lock from the thread that
// holds it, or destruction while locked.
class LockMisuse : public std::logic_error {
public:
    explicit LockMisuse(const std::string& what) : std::logic_error(what) {}
};

// The reference store with recording variables, its calls from the library
// counted by its fault injector, and its lock checked: a second lock from the
// thread that holds it, or an unlock from another thread or without a lock,
// throws LockMisuse instead of deadlocking or corrupting the mutex.
class Store : public refhost::VariableStore {
public:
    Store() = default;
    ~Store() override;

    zobase::Variable* registerVariable(const zobase::VariableInfo& info) override;
    zobase::Variable* findVariable(const std::string& name) override;
    void lock() override;
    void unlock() override;

    // Host side, not counted as library calls.
    RecordingVariable& add(const zobase::VariableInfo& info);
    RecordingVariable* find(const std::string& name) const;

    // Applies to every variable, present and future; see RecordingVariable::setRecordWrites.
    void setRecordWrites(bool on);

    FaultInjector& faults() { return injector; }
    bool isLocked() const;
    unsigned long lockCount() const { return locks; }
    unsigned long unlockCount() const { return unlocks; }

protected:
    refhost::HostVariable* makeVariable(const zobase::VariableInfo& info,
                                        refhost::VariableArena& arena) override;

private:
    FaultInjector injector;
    std::atomic<bool> recordWrites{true};
    // Written only by the thread that holds the lock; atomic so that a misuse
    // check or a counter read from another thread is no data race.
    std::atomic<std::thread::id> holder{std::thread::id()};
    std::atomic<unsigned long> locks{0};
    std::atomic<unsigned long> unlocks{0};
};

// The reference manager over a Store: counts (and on request fails) every
// call the library makes, store and variables included, and refuses the
// alert ids it is told to.
class Manager : public refhost::Manager {
public:
    Manager();

    zobase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) override;
    zobase::IVariableStore& getVariableStore() override;
    void log(zobase::LogLevel level, const std::string& logicName,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             const std::string& text) override;

    Store& store() { return static_cast<Store&>(refhost::Manager::store()); }
    FaultInjector& faults() { return store().faults(); }
    // getAlertProxy answers null for these ids.
    void refuseAlert(const std::string& alertId);
    unsigned long storeRequests() const { return storeCalls.load(); }

private:
    std::mutex refusedMutex; // guards refusedAlerts
    std::set<std::string> refusedAlerts;
    std::atomic<unsigned long> storeCalls{0};
};

} // namespace testhost

#endif
