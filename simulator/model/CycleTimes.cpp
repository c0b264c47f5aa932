/*
 * Turns a time into a cycle index by rounding up to the next cycle, and counts the cycles of a
 * closed interval as the difference of two such indices.
 */
#include "simulator/model/CycleTimes.h"

#include <algorithm>
#include <climits>

namespace korvanesim {

CycleTimes::CycleTimes(long long periodMs, long long count) : period(periodMs), cycles(count) {}

CycleTimes::CycleTimes(long long periodMs, std::vector<long long> times)
    : period(periodMs),
      cycles(static_cast<long long>(times.size())),
      clockedMs(std::make_shared<const std::vector<long long>>(std::move(times))) {}

long long CycleTimes::firstAtOrAfter(long long ms) const {
    if (clockedMs) {
        return std::lower_bound(clockedMs->begin(), clockedMs->end(), ms) - clockedMs->begin();
    }
    if (ms <= 0) {
        return 0;
    }
    // Rounds up: with a period of 100, 250 ms gives (250 + 99) / 100 = 3, the cycle at 300 ms.
    return std::min(cycles, (ms + period - 1) / period);
}

long long CycleTimes::countIn(long long fromMs, long long toMs) const {
    long long first = firstAtOrAfter(fromMs);
    // The + 1 keeps a cycle exactly at toMs in the count; LLONG_MAX is handled apart because
    // adding 1 would overflow.
    long long afterLast = toMs == LLONG_MAX ? cycles : firstAtOrAfter(toMs + 1);
    return afterLast < first ? 0 : afterLast - first;
}

} // namespace korvanesim
