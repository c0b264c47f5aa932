#include "hostkit/Milliseconds.h"

#include <cmath>

#include "hostkit/JsonDocument.h"

namespace korvanekit {

// Finer times are refused rather than rounded, so the run does what the file says.
long long readMilliseconds(const JsonNode& node, bool allowZero) {
    double seconds = node.asNumber();
    double ms = seconds * 1000.0;
    if (!std::isfinite(ms) || ms < 0 || (!allowZero && ms == 0) || ms > 1e15) {
        node.fail(allowZero ? "expected a time in seconds, 0 or more"
                            : "expected a time in seconds, more than 0");
    }
    double whole = std::round(ms);
    if (std::fabs(whole - ms) > 1e-6) {
        node.fail("times are counted in whole milliseconds; " + node.raw().dump() +
                  " s is not a whole number of milliseconds");
    }
    if (!allowZero && whole == 0) {
        node.fail("times are counted in whole milliseconds; " + node.raw().dump() +
                  " s rounds to 0 ms, give at least 0.001 s");
    }
    return static_cast<long long>(whole);
}

} // namespace korvanekit
