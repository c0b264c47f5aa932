/*
 * Turns a JSON number of seconds into whole milliseconds, or leaves through node.fail, which
 * throws with the file and path.
 */
#include "hostkit/Milliseconds.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "hostkit/JsonDocument.h"

namespace korvanekit {

// Finer times are refused rather than rounded, so the run does what the file says.
long long readMilliseconds(const JsonNode& node, bool allowZero, long long mostMs) {
    double seconds = node.asNumber();
    double ms = seconds * 1000.0;
    if (!std::isfinite(ms) || ms < 0 || (!allowZero && ms == 0)) {
        node.fail(allowZero ? "expected a time in seconds, 0 or more"
                            : "expected a time in seconds, more than 0");
    }
    // Compared while still a double, so an oversized value never reaches the cast to long long at
    // the end.
    if (ms > static_cast<double>(mostMs)) {
        char most[32];
        std::snprintf(most, sizeof most, "%.15g", static_cast<double>(mostMs) / 1000.0);
        node.fail("expected a time in seconds, at most " + std::string(most) + " s; " + node.raw().dump() +
                  " s is more");
    }
    double whole = std::round(ms);
    // The tolerance absorbs binary rounding in the product; 0.0015 s gives 1.5 ms, which is 0.5
    // away from its rounded value and is refused.
    if (std::fabs(whole - ms) > 1e-6) {
        node.fail("times are counted in whole milliseconds; " + node.raw().dump() +
                  " s is not a whole number of milliseconds");
    }
    // Catches values so small that the tolerance lets them through: 1e-10 s is 1e-7 ms, which
    // rounds to 0.
    if (!allowZero && whole == 0) {
        node.fail("times are counted in whole milliseconds; " + node.raw().dump() +
                  " s rounds to 0 ms, give at least 0.001 s");
    }
    return static_cast<long long>(whole);
}

} // namespace korvanekit
