#ifndef TESTS_FRAMEWORK_ALLOCATION_COUNTER_H
#define TESTS_FRAMEWORK_ALLOCATION_COUNTER_H

namespace fwtest {

// Counts the calling thread's operator new calls between start and stop; the
// replacement operators live in their own file so nothing inlines them.
class AllocationCounter {
public:
    static void start();
    static unsigned long stop();
};

} // namespace fwtest

#endif
