#ifndef KORVANE_GATEWAY_REAL_CLOCK_H
#define KORVANE_GATEWAY_REAL_CLOCK_H

namespace korvanegw {

// The real CLOCK_MONOTONIC on any thread. The reference host's
// clock_gettime turns CLOCK_MONOTONIC into the plug-in's per-cycle reading
// once virtual time is on; the gateway's own deadlines must not stop with
// it, and the real clock is also what clock_nanosleep waits on.
long long realMonotonicNs();

// Milliseconds since the epoch (CLOCK_REALTIME, which no one interposes).
long long wallClockMs();

// Sleeps until the absolute CLOCK_MONOTONIC instant, or until a signal
// arrives; true when the instant was reached.
bool sleepUntilNs(long long instantNs);

} // namespace korvanegw

#endif
