#ifndef KORVANE_KIT_WALL_CLOCK_H
#define KORVANE_KIT_WALL_CLOCK_H

namespace korvanekit {

// Seconds of real time: CLOCK_MONOTONIC is the virtual clock in this process,
// so wall-clock figures come from another clock.
double realSeconds();

} // namespace korvanekit

#endif
