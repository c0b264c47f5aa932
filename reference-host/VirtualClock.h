#ifndef REFHOST_VIRTUAL_CLOCK_H
#define REFHOST_VIRTUAL_CLOCK_H

namespace refhost {

// Virtual time for CLOCK_MONOTONIC. Any executable that links the reference
// host supplies clock_gettime itself (exported from the executable), so the
// unchanged library, linked in or loaded with dlopen, reads this time while
// every other clock id reads the real one. Time only moves when told to.
namespace virtualclock {

// Nanoseconds that CLOCK_MONOTONIC reports now.
long long nowNs();
void setNs(long long ns);
void advanceMs(long long ms);
void advanceNs(long long ns);

} // namespace virtualclock
} // namespace refhost

#endif
