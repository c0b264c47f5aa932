#include "heap-counter/HeapCount.h"

#include <cstdlib>
#include <new>

// Each block carries its size in a header so a free can be attributed to the
// bytes it returns, whichever operator delete overload the caller picks.
namespace {

constexpr std::size_t HEADER = alignof(std::max_align_t);

bool counting = false;
heapcount::Totals totals;

void* allocate(std::size_t size) {
    void* raw = std::malloc(size + HEADER);
    if (raw == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(raw) = size;
    if (counting) {
        ++totals.allocations;
        totals.bytesAllocated += size;
    }
    return static_cast<char*>(raw) + HEADER;
}

void release(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    void* raw = static_cast<char*>(block) - HEADER;
    if (counting) {
        ++totals.frees;
        totals.bytesFreed += *static_cast<std::size_t*>(raw);
    }
    std::free(raw);
}

} // namespace

namespace heapcount {

void start() {
    totals = Totals();
    counting = true;
}

Totals stop() {
    counting = false;
    return totals;
}

bool isCounting() { return counting; }

Pause::Pause() : wasCounting(counting) { counting = false; }
Pause::~Pause() { counting = wasCounting; }

} // namespace heapcount

// Over-aligned allocations are not used by the code under measurement; they
// keep the library's default operators.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
