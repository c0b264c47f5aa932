/*
 * Keeps the variables in a hash table with linear probing, split into tags and entries that share
 * slot numbers. Lookups and insertions find their slot through slotOf, whose probe ends only at a
 * match or an empty slot, so add and planPlacement call reserveSlots first. A planned slot holds
 * just a name until add builds the variable, in the same room if it fits. No name is ever removed,
 * so probe chains need no deletion marks.
 */
#include "reference-host/VariableStore.h"

#include <algorithm>
#include <functional>
#include <new>

namespace refhost {

namespace {

static_assert(sizeof(HostVariable) >= sizeof(std::string), "a planned room keeps its name inside");

std::size_t hashOf(const std::string& name) { return std::hash<std::string>()(name); }

// The slot is taken from the hash's high bits, the tag from its low ones, so
// neighbouring slots do not share their tags.
std::uint8_t tagOf(std::size_t hash) { return static_cast<std::uint8_t>(0x80 | (hash & 0x7f)); }

// Any number of slots, not only powers of two: a fleet's index then has the
// size it needs instead of up to twice that.
std::size_t homeOf(std::size_t hash, std::size_t slots) {
#ifdef __SIZEOF_INT128__
    static_assert(sizeof(std::size_t) == 8, "the product's high half is the slot");
    // Scales the hash, seen as a fraction of 2^64, to the slot count, so the result is below
    // slots: with 24 slots, a hash of 2^63 gives slot 12.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slots) >> 64);
#else
    static_assert(sizeof(std::size_t) == 4, "the product's high half is the slot");
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots) >> 32);
#endif
}

std::size_t nextSlot(std::size_t slot, std::size_t slots) { return slot + 1 == slots ? 0 : slot + 1; }

} // namespace

VariableStore::~VariableStore() {
    // The arena frees raw memory without running destructors, and as a member it outlives this
    // body, so the objects are still there to destroy.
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
    const std::size_t slots = tags.size();
    tag = tagOf(hash);
    for (std::size_t i = homeOf(hash, slots);; i = nextSlot(i, slots)) {
        // The tag is compared first, so most other names are passed over without following their
        // entry's pointer.
        if (tags[i] == 0 || (tags[i] == tag && entries[i].name() == name)) {
            return i;
        }
    }
}

void VariableStore::reserveSlots(std::size_t more, bool exactly) {
    const std::size_t needed = used + more;
    // At most seven slots in eight taken: a probe then meets an empty slot soon.
    if (needed < tags.size() / 8 * 7) {
        return;
    }
    // Growing on the way doubles; room the host asks for ahead is what it asks for.
    std::size_t capacity = std::max<std::size_t>(16, exactly ? 0 : tags.size() * 2);
    // Asking an empty store for exactly 100 names starts at 16 slots, whose limit is 14, and moves
    // to 100 / 7 * 8 + 8 = 120 slots, whose limit is 105. One pass is enough.
    while (needed >= capacity / 8 * 7) {
        capacity = std::max(capacity + 8, needed / 7 * 8 + 8);
    }
    // Both arrays are allocated before either swap, so running out of memory leaves the old table
    // whole.
    std::vector<std::uint8_t> oldTags(capacity, 0);
    std::vector<Entry> oldEntries(capacity);
    oldTags.swap(tags);
    oldEntries.swap(entries);
    for (std::size_t k = 0; k < oldTags.size(); ++k) {
        if (oldTags[k] == 0) {
            continue;
        }
        // The home slot depends on the slot count and on more of the hash than the tag keeps, so
        // the name is hashed again. Names held are distinct, so the first empty slot will do. Only
        // entries move; variables and rooms keep their addresses.
        std::size_t i = homeOf(hashOf(oldEntries[k].name()), capacity);
        while (tags[i] != 0) {
            i = nextSlot(i, capacity);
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
            // The entry is still marked as a room, so later probes and the destructor expect a
            // live string in it.
            new (room) std::string(info.name);
            throw;
        }
    }
    return *entry.variable();
}

HostVariable* VariableStore::find(const std::string& name) const {
    std::lock_guard<std::mutex> guard(namesMutex);
    // A store that never had a name has no slots, and slotOf would read past the end of the tags.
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
    // Sorting needs only the copied pointers, so it runs after the names' mutex is released and
    // does not hold up registrations.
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
        // A name listed twice, or already planned or made, finds its slot taken and gets no second
        // room.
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
    reserveSlots(names, true);
}

void VariableStore::lock() { variablesMutex.lock(); }

void VariableStore::unlock() { variablesMutex.unlock(); }

} // namespace refhost
