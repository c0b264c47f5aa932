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
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        if (locked && holder == std::this_thread::get_id()) {
            reportMisuse("lock: the calling thread already holds the variable lock");
        }
    }
    variablesMutex.lock();
    std::lock_guard<std::mutex> guard(stateMutex);
    locked = true;
    holder = std::this_thread::get_id();
    ++locks;
}

void VariableStore::unlock() {
    if (faults != nullptr) {
        faults->onHostCall("unlock");
    }
    std::lock_guard<std::mutex> guard(stateMutex);
    if (!locked) {
        reportMisuse("unlock: the variable lock is not held");
    }
    if (holder != std::this_thread::get_id()) {
        reportMisuse("unlock: the variable lock is held by another thread");
    }
    locked = false;
    holder = std::thread::id();
    ++unlocks;
    variablesMutex.unlock();
}

bool VariableStore::isLocked() const {
    std::lock_guard<std::mutex> guard(stateMutex);
    return locked;
}

} // namespace refhost
