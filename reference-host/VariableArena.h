#ifndef REFHOST_VARIABLE_ARENA_H
#define REFHOST_VARIABLE_ARENA_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace refhost {

// Memory for host variables, side by side in the order they are made, each
// on a cache-line boundary. A cycle reads a few fields at the start and near
// the end of each variable; packed this way the variables of one instance
// follow each other and a cycle over many instances walks memory forwards.
// Large slabs ask for transparent huge pages, so that 10,000 instances'
// variables need a few dozen page-table entries instead of thousands.
// Slabs never move (the library keeps pointers) and are freed with the arena;
// whoever makes an object here destroys it before.
class VariableArena {
public:
    VariableArena() = default;
    ~VariableArena();
    VariableArena(const VariableArena&) = delete;
    VariableArena& operator=(const VariableArena&) = delete;

    // Memory for `size` bytes at the next cache-line boundary.
    void* allocate(std::size_t size);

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
};

} // namespace refhost

#endif
