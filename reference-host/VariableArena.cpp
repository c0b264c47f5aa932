#include "reference-host/VariableArena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <stdexcept>

namespace refhost {

namespace {

// One instance's variables fit the first slab, so a small host stays small.
constexpr std::size_t FIRST_SLAB = 64 * 1024;
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

std::size_t roundUp(std::size_t size, std::size_t to) { return (size + to - 1) / to * to; }

} // namespace

VariableArena::~VariableArena() {
    for (void* slab : slabs) {
        std::free(slab);
    }
}

void* VariableArena::allocate(std::size_t size) {
    void* const room = pendingRoom;
    pendingRoom = nullptr;
    if (room != nullptr && size <= pendingBytes) {
        return room;
    }
    const std::size_t needed = roundUp(size, GRAIN);
    if (next == nullptr || static_cast<std::size_t>(end - next) < needed) {
        const std::size_t bytes = roundUp(needed, slabs.empty() ? FIRST_SLAB : HUGE_PAGE);
        const std::size_t alignment = slabs.empty() ? GRAIN : HUGE_PAGE;
        slabs.reserve(slabs.size() + 1);
        void* slab = nullptr;
        if (posix_memalign(&slab, alignment, bytes) != 0) {
            throw std::bad_alloc();
        }
        slabs.push_back(slab);
        if (alignment == HUGE_PAGE) {
            // Advice only: without huge pages the slab works the same, just slower at scale.
            madvise(slab, bytes, MADV_HUGEPAGE);
        }
        next = static_cast<char*>(slab);
        end = next + bytes;
        slabBytes += bytes;
    }
    void* taken = next;
    next += needed;
    return taken;
}

} // namespace refhost
