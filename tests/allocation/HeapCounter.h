#ifndef TESTS_ALLOCATION_HEAP_COUNTER_H
#define TESTS_ALLOCATION_HEAP_COUNTER_H

namespace alloctest {

// Counts calls of the global operator new (every form) between start and
// stop. The replacement operators live in HeapCounter.cpp of this binary.
class HeapCounter {
public:
    static void start();
    static unsigned long stop();
};

} // namespace alloctest

#endif
