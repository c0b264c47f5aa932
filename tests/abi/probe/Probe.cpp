/*
 * Point arithmetic, where PROBE_RELEASE decides at compile time whether perimeter exists.
 */
#include "Probe.h"

namespace probe {
int area(const Point& point) { return point.x * point.y; }
#if PROBE_RELEASE >= 2
int perimeter(const Point& point) { return 2 * (point.x + point.y); }
#endif
} // namespace probe
