#include "reference-host/VariableStore.h"

#include <algorithm>
#include <functional>
#include <new>

namespace refhost {

namespace {

static_assert(sizeof(HostVariable) >= sizeof(std::string), "a planned room keeps its name inside");

std::size_t hashOf(const std::string& name) { return std::hash<std::string>()(name); }

std::uint8_t tagOf(std::size_t hash) { return static_cast<std::uint8_t>(0x80 | (hash >> (sizeof(hash) * 8 - 7))); }

} // namespace

VariableStore::~VariableStore() {
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == 0) {
            continue;
        }
        if (HostVariable* made = entries[i].variable()) {
            made->~HostVariable();
        } else {
            static_cast<std::string*>(entries[i].room())->~basic_string();
        }
    }
}

zobase::Variable* VariableStore::registerVariable(const zobase::VariableInfo& info) { return &add(info); }

zobase::Variable* VariableStore::findVariable(const std::string& name) { return find(name); }

HostVariable* VariableStore::makeVariable(const zobase::VariableInfo& info, VariableArena& into) {
    return into.make<HostVariable>(info);
}

std::size_t VariableStore::slotOf(const std::string& name, std::uint8_t& tag) const {
    const std::size_t hash = hashOf(name);
    const std::size_t mask = tags.size() - 1;
    tag = tagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (tags[i] == 0 || (tags[i] == tag && entries[i].name() == name)) {
            return i;
        }
    }
}

void VariableStore::reserveSlots(std::size_t more) {
    const std::size_t needed = used + more;
    // At most seven slots in eight taken: a probe then meets an empty slot soon.
    if (needed < tags.size() / 8 * 7) {
        return;
    }
    std::size_t capacity = 16;
    while (needed >= capacity / 8 * 7) {
        capacity *= 2;
    }
    std::vector<std::uint8_t> oldTags(capacity, 0);
    std::vector<Entry> oldEntries(capacity);
    oldTags.swap(tags);
    oldEntries.swap(entries);
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < oldTags.size(); ++k) {
        if (oldTags[k] == 0) {
            continue;
        }
        std::size_t i = hashOf(oldEntries[k].name()) & mask;
        while (tags[i] != 0) {
            i = (i + 1) & mask;
        }
        tags[i] = oldTags[k];
        entries[i] = oldEntries[k];
    }
}

HostVariable& VariableStore::add(const zobase::VariableInfo& info) {
    std::lock_guard<std::mutex> guard(namesMutex);
    reserveSlots(1);
    std::uint8_t tag = 0;
    const std::size_t slot = slotOf(info.name, tag);
    Entry& entry = entries[slot];
    if (tags[slot] == 0) {
        entry.setVariable(makeVariable(info, arena)); // a throw leaves the slot empty
        tags[slot] = tag;
        ++used;
    } else if (entry.variable() == nullptr) {
        void* const room = entry.room();
        static_cast<std::string*>(room)->~basic_string();
        arena.useRoomNext(room, sizeof(HostVariable));
        try {
            entry.setVariable(makeVariable(info, arena));
        } catch (...) {
            new (room) std::string(info.name);
            throw;
        }
    }
    return *entry.variable();
}

HostVariable* VariableStore::find(const std::string& name) const {
    std::lock_guard<std::mutex> guard(namesMutex);
    if (tags.empty()) {
        return nullptr;
    }
    std::uint8_t tag = 0;
    const std::size_t slot = slotOf(name, tag);
    return tags[slot] == 0 ? nullptr : entries[slot].variable();
}

std::vector<HostVariable*> VariableStore::variables() const {
    std::vector<HostVariable*> ordered;
    {
        std::lock_guard<std::mutex> guard(namesMutex);
        ordered.reserve(used);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (HostVariable* made = tags[i] == 0 ? nullptr : entries[i].variable()) {
                ordered.push_back(made);
            }
        }
    }
    std::sort(ordered.begin(), ordered.end(), [](const HostVariable* a, const HostVariable* b) {
        return a->description().name < b->description().name;
    });
    return ordered;
}

void VariableStore::planPlacement(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(namesMutex);
    reserveSlots(names.size());
    for (const std::string& name : names) {
        std::uint8_t tag = 0;
        const std::size_t slot = slotOf(name, tag);
        if (tags[slot] == 0) {
            void* const room = arena.allocate(sizeof(HostVariable));
            entries[slot].setRoom(new (room) std::string(name));
            tags[slot] = tag;
            ++used;
        }
    }
}

void VariableStore::reserve(std::size_t names) {
    std::lock_guard<std::mutex> guard(namesMutex);
    reserveSlots(names);
}

void VariableStore::lock() { variablesMutex.lock(); }

void VariableStore::unlock() { variablesMutex.unlock(); }

} // namespace refhost
