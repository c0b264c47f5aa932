#ifndef KORVANE_KIT_MILLISECONDS_H
#define KORVANE_KIT_MILLISECONDS_H

namespace korvanekit {

class JsonNode;

// Past this a time is refused: about 31,700 years, far beyond any run, and
// small enough that sums of such times stay within 64 bits.
constexpr long long MOST_MILLISECONDS = 1000000000000000LL;

// Every duration a file of either host gives: seconds (possibly fractional)
// as whole milliseconds; finer times are refused (JsonNode::fail), as are
// negative ones, ones above mostMs and, unless allowZero, 0.
long long readMilliseconds(const JsonNode& node, bool allowZero, long long mostMs = MOST_MILLISECONDS);

} // namespace korvanekit

#endif
