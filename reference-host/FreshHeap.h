#ifndef REFHOST_FRESH_HEAP_H
#define REFHOST_FRESH_HEAP_H

#include <functional>

namespace refhost {

// Runs work on a thread of its own and waits for it; what work throws is
// thrown again on the caller's thread. The C library's allocator gives such a
// thread an arena of its own, so what work allocates lies side by side in the
// order it is asked for instead of in the holes that earlier work (a parsed
// configuration) freed. A host builds its logics this way: each logic's
// object, copy lists and state then lie together, one logic after the other,
// where a look-ahead over the object also reaches its lists. The memory stays
// the caller's: it is freed from any thread as usual. Work must not rely on
// the thread it runs on (thread-local state, the real-time flag of the
// virtual clock).
void onFreshHeap(const std::function<void()>& work);

} // namespace refhost

#endif
