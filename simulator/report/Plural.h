/*
 * Joins a count to whichever of the two caller-supplied word forms fits, the first for exactly 1.
 */
#ifndef KORVANE_SIM_PLURAL_H
#define KORVANE_SIM_PLURAL_H

#include <cstddef>
#include <string>

namespace korvanesim {

// "1 cycle", "2 cycles", "0 cycles".
inline std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace korvanesim

#endif
