/*
 * Puts counting, fault injection, write recording and lock checks in front of the reference host.
 * Calls from the library first pass one injector, owned by the store and shared with the manager
 * and the variables, so they draw on a single numbering. Only then does a call reach the reference
 * implementation, so one told to fail changes nothing there. The store makes recording variables
 * through its factory method, and its typed accessors rely on that when they cast.
 */
#include "tests/support/host/TestHost.h"

namespace testhost {

namespace {

// Throws out of line: called from the destructor, the exception ends the
// process with the misuse named, instead of destroying a held mutex.
[[noreturn]] void reportMisuse(const char* what) { throw LockMisuse(what); }

} // namespace

RecordingVariable::RecordingVariable(const zobase::VariableInfo& description, FaultInjector& faults,
                                     bool recordWrites)
    : refhost::HostVariable(description), faults(faults), recordWrites(recordWrites) {}

const RecordingVariable::WriteJournal& RecordingVariable::noWrites() {
    static const WriteJournal none;
    return none;
}

void RecordingVariable::setValue(const zobase::Variant& newValue, bool flag) {
    // Comes first, so an injected fault leaves neither a journal entry nor a new value.
    faults.onHostCall("setValue");
    if (recordsWrites()) {
        if (!journal) {
            journal.reset(new WriteJournal);
        }
        journal->values.push_back(newValue);
        journal->flags.push_back(flag);
    }
    refhost::HostVariable::setValue(newValue, flag);
}

const std::vector<zobase::Variant>& RecordingVariable::writes() const {
    // Both arms are lvalues, so this returns a reference, not a copy. One obtained before the
    // first recorded write refers to the shared empty journal and stays empty.
    return (journal ? *journal : noWrites()).values;
}

const std::vector<bool>& RecordingVariable::writeFlags() const {
    return (journal ? *journal : noWrites()).flags;
}

void RecordingVariable::clearWrites() {
    // Empties the journal but keeps it, so references from writes() and writeFlags() stay valid.
    if (journal) {
        journal->values.clear();
        journal->flags.clear();
    }
}

Store::~Store() {
    if (isLocked()) {
        reportMisuse("variable store destroyed while locked");
    }
}

zobase::Variable* Store::registerVariable(const zobase::VariableInfo& info) {
    injector.onHostCall("registerVariable");
    return refhost::VariableStore::registerVariable(info);
}

zobase::Variable* Store::findVariable(const std::string& name) {
    injector.onHostCall("findVariable");
    return refhost::VariableStore::findVariable(name);
}

refhost::HostVariable* Store::makeVariable(const zobase::VariableInfo& info, refhost::VariableArena& arena) {
    return arena.make<RecordingVariable>(info, injector, recordWrites.load());
}

RecordingVariable& Store::add(const zobase::VariableInfo& info) {
    return static_cast<RecordingVariable&>(refhost::VariableStore::add(info));
}

RecordingVariable* Store::find(const std::string& name) const {
    // A null result stays null through the cast.
    return static_cast<RecordingVariable*>(refhost::VariableStore::find(name));
}

void Store::setRecordWrites(bool on) {
    // New variables take the flag first; the listing below then holds every
    // variable made before (it waits for one being made).
    recordWrites.store(on);
    for (refhost::HostVariable* variable : variables()) {
        static_cast<RecordingVariable*>(variable)->setRecordWrites(on);
    }
}

void Store::lock() {
    injector.onHostCall("lock");
    // Needs no lock: only this thread can store its own id in holder, so a match is certain.
    // Checking after the base lock would be too late, as that call would already block.
    if (holder.load() == std::this_thread::get_id()) {
        reportMisuse("lock: the calling thread already holds the variable lock");
    }
    refhost::VariableStore::lock();
    // Set only once the mutex is held, so a waiting thread never shows up as the holder.
    holder.store(std::this_thread::get_id());
    locks.fetch_add(1, std::memory_order_relaxed);
}

void Store::unlock() {
    injector.onHostCall("unlock");
    const std::thread::id current = holder.load();
    if (current == std::thread::id()) {
        reportMisuse("unlock: the variable lock is not held");
    }
    if (current != std::this_thread::get_id()) {
        reportMisuse("unlock: the variable lock is held by another thread");
    }
    // Cleared before the mutex is released; afterwards it could wipe out the id of the next
    // holder.
    holder.store(std::thread::id());
    unlocks.fetch_add(1, std::memory_order_relaxed);
    refhost::VariableStore::unlock();
}

bool Store::isLocked() const { return holder.load() != std::thread::id(); }

Manager::Manager() : refhost::Manager(std::unique_ptr<refhost::VariableStore>(new Store)) {}

zobase::IAlertProxy* Manager::getAlertProxy(const std::string& alertId, const std::string& logicName,
                                            const boost::optional<std::string>& instanceName) {
    faults().onHostCall("getAlertProxy");
    {
        // The inner scope ends the guard before the reference manager is called.
        std::lock_guard<std::mutex> guard(refusedMutex);
        if (refusedAlerts.count(alertId) != 0) {
            return nullptr;
        }
    }
    return refhost::Manager::getAlertProxy(alertId, logicName, instanceName);
}

void Manager::refuseAlert(const std::string& alertId) {
    std::lock_guard<std::mutex> guard(refusedMutex);
    refusedAlerts.insert(alertId);
}

zobase::IVariableStore& Manager::getVariableStore() {
    faults().onHostCall("getVariableStore");
    // Counts only requests that the injector let through.
    storeCalls.fetch_add(1, std::memory_order_relaxed);
    return refhost::Manager::getVariableStore();
}

void Manager::log(zobase::LogLevel level, const std::string& logicName,
                  const zobase::zologic::LogicConfig::InstanceDefinition& instance, const std::string& text) {
    faults().onHostCall("log");
    refhost::Manager::log(level, logicName, instance, text);
}

} // namespace testhost
