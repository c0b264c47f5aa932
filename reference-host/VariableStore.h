#ifndef REFHOST_VARIABLE_STORE_H
#define REFHOST_VARIABLE_STORE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reference-host/HostVariable.h"
#include "reference-host/VariableArena.h"
#include "zobase/src/zologic/IVariableStore.h"

namespace refhost {

// Host variables by host-wide name behind a real mutex.
//
// Threads. registerVariable, findVariable, add and find may come from any
// thread at any time, with or without the lock: the names have a mutex of
// their own, since the library creates logics and looks variables up without
// the lock, and callLogic asks for the store before it locks. A variable, once
// made, stays in place until the store is destroyed.
// lock and unlock: the variables' mutex, held by the library for one cycle.
// It is not re-entrant. The host takes the same lock whenever it touches
// variables while cycles may run.
class VariableStore : public zobase::IVariableStore {
public:
    VariableStore() = default;
    ~VariableStore() override;
    VariableStore(const VariableStore&) = delete;
    VariableStore& operator=(const VariableStore&) = delete;

    // Creates the variable on first registration, else returns the existing one unchanged.
    zobase::Variable* registerVariable(const zobase::VariableInfo& info) override;
    zobase::Variable* findVariable(const std::string& name) override;
    void lock() override;
    void unlock() override;

    // Host side: create (or find) a variable, as registerVariable does.
    HostVariable& add(const zobase::VariableInfo& info);
    HostVariable* find(const std::string& name) const;
    // Every variable, ordered by name: the names are hashed, so this sorts a copy.
    std::vector<HostVariable*> variables() const;
    // Host side, before the variables exist: sets room aside, side by side in
    // this order, for each named variable not made or planned yet, so that
    // what one cycle visits lies together in memory whenever it is made.
    // Until then a planned name is found by no lookup; room never used stays
    // unused.
    void planPlacement(const std::vector<std::string>& names);
    // Host side: room for this many more names, so that adding them never
    // rehashes those already held.
    void reserve(std::size_t names);

protected:
    // Makes each new variable in the arena, under the names' mutex: a host
    // with its own kind of variable derives from HostVariable and makes it
    // here with arena.make. The store destroys it.
    virtual HostVariable* makeVariable(const zobase::VariableInfo& info, VariableArena& arena);

private:
    // The names, hashed into open slots: a lookup compares about one name
    // whatever the store's size. An entry is a made variable, or the room
    // planned for one (its address with the lowest bit set: rooms start on a
    // 32-byte grain); the name is the variable's own, or a string kept in the
    // unused room, so a million names cost 9 bytes a slot and no copy.
    class Entry {
    public:
        HostVariable* variable() const {
            return (bits & 1) == 0 ? reinterpret_cast<HostVariable*>(bits) : nullptr;
        }
        void* room() const { return (bits & 1) != 0 ? reinterpret_cast<void*>(bits & ~std::uintptr_t(1)) : nullptr; }
        const std::string& name() const {
            return (bits & 1) == 0 ? variable()->description().name : *static_cast<const std::string*>(room());
        }
        void setVariable(HostVariable* made) { bits = reinterpret_cast<std::uintptr_t>(made); }
        void setRoom(void* room) { bits = reinterpret_cast<std::uintptr_t>(room) | 1; }

    private:
        std::uintptr_t bits = 0;
    };
    // The slot of name: where it is, or the empty one where it would go.
    std::size_t slotOf(const std::string& name, std::uint8_t& tag) const;
    // Room for `more` names beyond those held without growing on the way:
    // exactly that, or at least twice the slots held.
    void reserveSlots(std::size_t more, bool exactly = false);
    // Each slot's tag: 0 when empty, else 7 bits of its name's hash and the top bit.
    std::vector<std::uint8_t> tags;
    std::vector<Entry> entries;
    std::size_t used = 0;
    // Holds every variable and room of the entries, in the order they were made or planned.
    VariableArena arena;
    mutable std::mutex namesMutex; // guards the entries and the arena
    std::mutex variablesMutex; // the lock the library takes for a cycle
};

} // namespace refhost

#endif
