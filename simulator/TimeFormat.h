#ifndef KORVANE_SIM_TIME_FORMAT_H
#define KORVANE_SIM_TIME_FORMAT_H

#include <string>

namespace korvanesim {

// Milliseconds as seconds with no trailing zeros: 12000 -> "12", 1500 -> "1.5".
std::string formatSeconds(long long ms);

} // namespace korvanesim

#endif
