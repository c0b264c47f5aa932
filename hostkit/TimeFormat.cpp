/*
 * Writes millisecond counts as decimal seconds or as a clock face, using integer arithmetic alone
 * so that no floating-point rounding enters.
 */
#include "hostkit/TimeFormat.h"

#include <charconv>
#include <cstdio>

namespace korvanekit {

char* appendSeconds(char* out, long long ms) {
    unsigned long long magnitude = static_cast<unsigned long long>(ms);
    if (ms < 0) {
        *out++ = '-';
        // Negating as unsigned also works for the lowest long long.
        magnitude = 0ULL - magnitude;
    }
    out = std::to_chars(out, out + 20, magnitude / 1000).ptr;
    unsigned fraction = static_cast<unsigned>(magnitude % 1000);
    if (fraction != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + fraction / 100);
        // Stops once only zeros remain: 1050 leaves a fraction of 50, written as "05", giving
        // "1.05".
        if (fraction % 100 != 0) {
            *out++ = static_cast<char>('0' + fraction / 10 % 10);
            if (fraction % 10 != 0) {
                *out++ = static_cast<char>('0' + fraction % 10);
            }
        }
    }
    return out;
}

std::string formatSeconds(long long ms) {
    char text[24];
    return std::string(text, appendSeconds(text, ms));
}

std::string formatClock(long long ms) {
    // Part seconds are dropped, not rounded: 3723999 still gives "1:02:03".
    long long seconds = ms / 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buffer;
}

} // namespace korvanekit
