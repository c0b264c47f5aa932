#ifndef KORVANE_KIT_TIME_FORMAT_H
#define KORVANE_KIT_TIME_FORMAT_H

#include <string>

namespace korvanekit {

// Milliseconds as seconds with no trailing zeros: 12000 -> "12", 1500 -> "1.5".
std::string formatSeconds(long long ms);
// The same text written at out (at most 24 bytes); returns its end.
char* appendSeconds(char* out, long long ms);
// A time on a clock face, hours unbounded: 3723000 -> "1:02:03".
std::string formatClock(long long ms);

} // namespace korvanekit

#endif
