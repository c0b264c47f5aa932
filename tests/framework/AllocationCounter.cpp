/*
 * Replaces the global operator new and delete with malloc and free, counting in a thread-local
 * tally that start resets and stop returns.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local unsigned long allocations = 0;

__attribute__((noinline)) void noteAllocation() {
    ++allocations;
}
} // namespace

void* operator new(std::size_t size) {
    if (counting) {
        noteAllocation();
    }
    // malloc(0) may return null, which would look like exhaustion, so a zero size asks for one
    // byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace fwtest {

void AllocationCounter::start() {
    allocations = 0;
    counting = true;
}

unsigned long AllocationCounter::stop() {
    counting = false;
    return allocations;
}

} // namespace fwtest
