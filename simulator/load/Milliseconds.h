#ifndef KORVANE_SIM_MILLISECONDS_H
#define KORVANE_SIM_MILLISECONDS_H

namespace korvanesim {

class JsonNode;

// Seconds (possibly fractional) as whole milliseconds; finer times are
// refused (JsonNode::fail), as are negative ones and, unless allowZero, 0.
long long readMilliseconds(const JsonNode& node, bool allowZero);

} // namespace korvanesim

#endif
