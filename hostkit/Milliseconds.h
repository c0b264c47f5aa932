#ifndef KORVANE_KIT_MILLISECONDS_H
#define KORVANE_KIT_MILLISECONDS_H

namespace korvanekit {

class JsonNode;

// Seconds (possibly fractional) as whole milliseconds; finer times are
// refused (JsonNode::fail), as are negative ones and, unless allowZero, 0.
long long readMilliseconds(const JsonNode& node, bool allowZero);

} // namespace korvanekit

#endif
