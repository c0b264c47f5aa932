/*
 * Keeps one variable per name, built in place in the arena. registerVariable and findVariable go
 * through add and find under namesMutex; lock and unlock work a separate mutex, so a lookup inside
 * a cycle does not wait on the cycle's own lock.
 */
#include "reference-host/VariableStore.h"

#include <algorithm>

namespace refhost {

// The arena frees raw memory without running destructors, so each variable is destroyed here,
// while its slab still exists.
VariableStore::~VariableStore() {
    for (const auto& entry : byName) {
        entry.second->~HostVariable();
    }
}

zobase::Variable* VariableStore::registerVariable(const zobase::VariableInfo& info) { return &add(info); }

zobase::Variable* VariableStore::findVariable(const std::string& name) { return find(name); }

HostVariable* VariableStore::makeVariable(const zobase::VariableInfo& info, VariableArena& into) {
    return into.make<HostVariable>(info);
}

HostVariable& VariableStore::add(const zobase::VariableInfo& info) {
    std::lock_guard<std::mutex> guard(namesMutex);
    const auto made = byName.try_emplace(info.name);
    if (made.second) {
        try {
            made.first->second = makeVariable(info, arena);
        } catch (...) {
            // try_emplace left a null pointer under the name; if it stayed, the next add of that
            // name would dereference it.
            byName.erase(made.first);
            throw;
        }
    }
    return *made.first->second;
}

HostVariable* VariableStore::find(const std::string& name) const {
    std::lock_guard<std::mutex> guard(namesMutex);
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::vector<HostVariable*> VariableStore::variables() const {
    std::vector<std::pair<const std::string*, HostVariable*>> named;
    {
        std::lock_guard<std::mutex> guard(namesMutex);
        named.reserve(byName.size());
        for (const auto& entry : byName) {
            named.emplace_back(&entry.first, entry.second);
        }
    }
    // Sorting after the lock is released works because map nodes, and so the key addresses, stay
    // put when other threads add names.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<HostVariable*> ordered;
    ordered.reserve(named.size());
    for (const auto& entry : named) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

void VariableStore::lock() { variablesMutex.lock(); }

void VariableStore::unlock() { variablesMutex.unlock(); }

} // namespace refhost
