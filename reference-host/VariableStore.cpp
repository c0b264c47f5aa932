#include "reference-host/VariableStore.h"

#include <algorithm>

namespace refhost {

VariableStore::~VariableStore() {
    for (const auto& entry : byName) {
        if (HostVariable* made = entry.second.variable()) {
            made->~HostVariable();
        }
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
    Entry& entry = made.first->second;
    if (made.second || entry.variable() == nullptr) {
        void* const room = entry.room();
        if (room != nullptr) {
            arena.useRoomNext(room, sizeof(HostVariable));
        }
        try {
            entry.setVariable(makeVariable(info, arena));
        } catch (...) {
            if (room != nullptr) {
                entry.setRoom(room);
            } else {
                byName.erase(made.first);
            }
            throw;
        }
    }
    return *entry.variable();
}

HostVariable* VariableStore::find(const std::string& name) const {
    std::lock_guard<std::mutex> guard(namesMutex);
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second.variable();
}

std::vector<HostVariable*> VariableStore::variables() const {
    std::vector<std::pair<const std::string*, HostVariable*>> named;
    {
        std::lock_guard<std::mutex> guard(namesMutex);
        named.reserve(byName.size());
        for (const auto& entry : byName) {
            if (HostVariable* made = entry.second.variable()) {
                named.emplace_back(&entry.first, made);
            }
        }
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<HostVariable*> ordered;
    ordered.reserve(named.size());
    for (const auto& entry : named) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

void VariableStore::planPlacement(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(namesMutex);
    for (const std::string& name : names) {
        const auto planned = byName.try_emplace(name);
        if (planned.second) {
            planned.first->second.setRoom(arena.allocate(sizeof(HostVariable)));
        }
    }
}

void VariableStore::lock() { variablesMutex.lock(); }

void VariableStore::unlock() { variablesMutex.unlock(); }

} // namespace refhost
