/*
 * Turns whole milliseconds into the shortest exact decimal text in seconds.
 */
#include "simulator/TimeFormat.h"

#include <cstdio>

namespace korvanesim {

std::string formatSeconds(long long ms) {
    const char* sign = ms < 0 ? "-" : "";
    // Negating as unsigned stays defined for the lowest long long, where -ms would overflow.
    unsigned long long magnitude = ms < 0 ? 0ULL - static_cast<unsigned long long>(ms)
                                          : static_cast<unsigned long long>(ms);
    std::string text = sign + std::to_string(magnitude / 1000);
    if (magnitude % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03llu", magnitude % 1000);
        text += fraction;
        // Stops before the point, as a nonzero remainder has a nonzero digit: 1050 gives "1.05".
        while (text.back() == '0') {
            text.pop_back();
        }
    }
    return text;
}

} // namespace korvanesim
