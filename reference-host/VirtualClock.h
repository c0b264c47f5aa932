#ifndef REFHOST_VIRTUAL_CLOCK_H
#define REFHOST_VIRTUAL_CLOCK_H

namespace refhost {

// The host's time seam. The library reads time only through
// clock_gettime(CLOCK_MONOTONIC). Any executable that links the reference
// host supplies clock_gettime itself (exported from the executable, so the
// unchanged library, linked in or loaded with dlopen, calls it too); until
// the program calls enable() it answers with the real clocks. After enable(),
// CLOCK_MONOTONIC, std::chrono::steady_clock included, reports virtual time,
// which only moves when told to, for the whole process and for good; every
// other clock id stays real. A host that runs on real time needs nothing of
// this; a simulation or a test that drives time turns it on before it creates
// its logics.
namespace virtualclock {

// From now on CLOCK_MONOTONIC reports the virtual time. Safe to call again.
void enable();
bool enabled();

// From now on CLOCK_MONOTONIC stays real on the calling thread, virtual time
// or not: a live host's network thread (a client library's keepalive and
// timeouts) must not stop with the plug-in's clock.
void realTimeOnThisThread();

// CLOCK_MONOTONIC's real reading on any thread, virtual time or not, as the
// C library reads it (no system call where it needs none).
long long realNs();

// Nanoseconds of virtual time: what CLOCK_MONOTONIC reports once enabled.
long long nowNs();
void setNs(long long ns);
void advanceMs(long long ms);
void advanceNs(long long ns);

} // namespace virtualclock
} // namespace refhost

#endif
