/*
 * Replaces the global operator new and delete of the binary it is linked into, and counts
 * allocations while a flag is set. The plain forms go through allocate(), the over-aligned ones do
 * the same steps with aligned_alloc. start() and stop() switch the flag, which the threads of the
 * process share, so allocations of other threads count as well.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting(false);
std::atomic<unsigned long> allocations(0);

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a pointer even for size 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

namespace alloctest {

void HeapCounter::start() {
    // Reset before the flag goes up, so that no allocation counted after the start is wiped out.
    allocations.store(0);
    counting.store(true);
}

unsigned long HeapCounter::stop() {
    // The flag goes down before the total is read.
    counting.store(false);
    return allocations.load();
}

} // namespace alloctest

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow form must report failure as null, so the bad_alloc from allocate() is caught
    // here. The attempt has been counted by then.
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
// free() takes blocks from both malloc and aligned_alloc, so the delete forms can all be this
// simple.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// Over-aligned forms count too, so no allocation of the cycle slips past.
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    const std::size_t align = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc requires: 100 bytes at
    // alignment 64 become 163 / 64 * 64 = 128.
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
