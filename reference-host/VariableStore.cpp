#include "VariableStore.h"

#include "FaultInjector.h"

namespace refhost {

namespace {

// Throws out of line: called from the destructor, the exception ends the
// process with the misuse named, instead of destroying a held mutex.
[[noreturn]] void reportMisuse(const char* what) {
    throw LockMisuse(what);
}

} // namespace

VariableStore::VariableStore(FaultInjector* faults) : faults(faults) {}

VariableStore::~VariableStore() {
    if (isLocked()) {
        reportMisuse("variable store destroyed while locked");
    }
}

zobase::Variable* VariableStore::registerVariable(const zobase::VariableInfo& info) {
    if (faults != nullptr) {
        faults->onHostCall("registerVariable");
    }
    return &add(info);
}

zobase::Variable* VariableStore::findVariable(const std::string& name) {
    if (faults != nullptr) {
        faults->onHostCall("findVariable");
    }
    return find(name);
}

HostVariable& VariableStore::add(const zobase::VariableInfo& info) {
    std::lock_guard<std::mutex> guard(namesMutex);
    std::unique_ptr<HostVariable>& slot = byName[info.name];
    if (!slot) {
        slot.reset(new HostVariable(info, faults));
        slot->setRecordWrites(recordWrites);
    }
    return *slot;
}

HostVariable* VariableStore::find(const std::string& name) const {
    std::lock_guard<std::mutex> guard(namesMutex);
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second.get();
}

void VariableStore::setRecordWrites(bool on) {
    std::lock_guard<std::mutex> guard(namesMutex);
    recordWrites = on;
    for (auto& entry : byName) {
        entry.second->setRecordWrites(on);
    }
}

void VariableStore::lock() {
    if (faults != nullptr) {
        faults->onHostCall("lock");
    }
    if (holder.load() == std::this_thread::get_id()) {
        reportMisuse("lock: the calling thread already holds the variable lock");
    }
    variablesMutex.lock();
    holder.store(std::this_thread::get_id());
    locks.fetch_add(1, std::memory_order_relaxed);
}

void VariableStore::unlock() {
    if (faults != nullptr) {
        faults->onHostCall("unlock");
    }
    const std::thread::id current = holder.load();
    if (current == std::thread::id()) {
        reportMisuse("unlock: the variable lock is not held");
    }
    if (current != std::this_thread::get_id()) {
        reportMisuse("unlock: the variable lock is held by another thread");
    }
    holder.store(std::thread::id());
    unlocks.fetch_add(1, std::memory_order_relaxed);
    variablesMutex.unlock();
}

bool VariableStore::isLocked() const {
    return holder.load() != std::thread::id();
}

} // namespace refhost
