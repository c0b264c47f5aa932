#include "VariableStore.h"

#include <algorithm>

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
    const auto made = byName.try_emplace(info.name, info, faults);
    if (made.second) {
        made.first->second.setRecordWrites(recordWrites);
    }
    return made.first->second;
}

HostVariable* VariableStore::find(const std::string& name) const {
    std::lock_guard<std::mutex> guard(namesMutex);
    const auto found = byName.find(name);
    // A const store is one whose names do not change; its variables stay writable.
    return found == byName.end() ? nullptr : const_cast<HostVariable*>(&found->second);
}

std::vector<HostVariable*> VariableStore::variables() const {
    std::vector<std::pair<const std::string*, HostVariable*> > named;
    {
        std::lock_guard<std::mutex> guard(namesMutex);
        named.reserve(byName.size());
        for (const auto& entry : byName) {
            named.emplace_back(&entry.first, const_cast<HostVariable*>(&entry.second));
        }
    }
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<HostVariable*> ordered;
    ordered.reserve(named.size());
    for (const auto& entry : named) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

void VariableStore::setRecordWrites(bool on) {
    std::lock_guard<std::mutex> guard(namesMutex);
    recordWrites = on;
    for (auto& entry : byName) {
        entry.second.setRecordWrites(on);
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
