#ifndef KORVANE_HEAP_COUNT_H
#define KORVANE_HEAP_COUNT_H

#include <cstddef>

// The global operator new/delete of a binary that links this count every allocation
// made while counting is on. Counting can be paused around host calls so the
// library's own heap is told apart from the host's.
namespace heapcount {

struct Totals {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t bytesAllocated = 0;
    std::size_t bytesFreed = 0;

    long long liveBytes() const {
        return static_cast<long long>(bytesAllocated) - static_cast<long long>(bytesFreed);
    }
};

void start();
Totals stop();
bool isCounting();

// Allocations made while a Pause lives are not counted (the host's own work).
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool wasCounting;
};

} // namespace heapcount

#endif
