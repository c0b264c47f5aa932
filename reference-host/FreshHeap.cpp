/*
 * Carries an exception across threads: one leaving the worker would terminate the process, so it
 * is caught there and rethrown after the join.
 */
#include "reference-host/FreshHeap.h"

#include <exception>
#include <thread>

namespace refhost {

void onFreshHeap(const std::function<void()>& work) {
    std::exception_ptr thrown;
    std::thread worker([&work, &thrown] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    worker.join();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

} // namespace refhost
