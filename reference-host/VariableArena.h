#ifndef REFHOST_VARIABLE_ARENA_H
#define REFHOST_VARIABLE_ARENA_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace refhost {

// Memory for host variables, side by side in the order they are made (or
// planned), each on a 32-byte boundary. A cycle reads a few fields at the
// start and near the end of each variable; packed this way the variables of
// one instance follow each other and a cycle over many instances walks
// memory forwards.
// Large slabs ask for transparent huge pages, so that 10,000 instances'
// variables need a few dozen page-table entries instead of thousands.
// Slabs never move (the library keeps pointers) and are freed with the arena;
// whoever makes an object here destroys it before.
class VariableArena {
public:
    // Every allocation starts on a multiple of this: half a cache line, so a
    // variable of the reference host (608 bytes) touches no more lines than
    // on whole-line slots, in 5 % less memory.
    static constexpr std::size_t GRAIN = 32;

    VariableArena() = default;
    ~VariableArena();
    VariableArena(const VariableArena&) = delete;
    VariableArena& operator=(const VariableArena&) = delete;

    // Memory for `size` bytes at the next 32-byte boundary, or the room
    // handed to useRoomNext when it is large enough.
    void* allocate(std::size_t size);

    // The next allocate of at most `bytes` takes `room`, memory of this arena
    // set aside earlier; a larger one ignores it. Either way it is used once.
    void useRoomNext(void* room, std::size_t bytes) {
        pendingRoom = room;
        pendingBytes = bytes;
    }

    template <typename T, typename... Arguments> T* make(Arguments&&... arguments) {
        return new (allocate(sizeof(T))) T(std::forward<Arguments>(arguments)...);
    }

    // Bytes taken from the system so far.
    std::size_t reservedBytes() const { return slabBytes; }

private:
    std::vector<void*> slabs;
    char* next = nullptr;
    char* end = nullptr;
    std::size_t slabBytes = 0;
    void* pendingRoom = nullptr;
    std::size_t pendingBytes = 0;
};

} // namespace refhost

#endif
