#ifndef KORVANE_SIM_CYCLE_TIMES_H
#define KORVANE_SIM_CYCLE_TIMES_H

#include <cstddef>
#include <memory>
#include <vector>

namespace korvanesim {

// When each cycle of a run comes, in milliseconds since the run's start: at
// k * periodMs, or at the times a recording's clock column gave (the
// times the cycle loop will be handed by that recording). The loaders, the
// trace's writers and the progress line all read them from here, so a
// recording with skipped cycles is judged and drawn at its true times. A
// clocked run holds 8 bytes a cycle; copies share them.
class CycleTimes {
public:
    CycleTimes() = default;
    CycleTimes(long long periodMs, long long cycles);
    // clockedMs: rising, one a cycle, the first 0.
    CycleTimes(long long periodMs, std::vector<long long> clockedMs);

    long long count() const { return cycles; }
    // The nominal period; the step between cycles unless clocked.
    long long periodMs() const { return period; }
    bool clocked() const { return static_cast<bool>(clockedMs); }
    // 0 <= cycle < count().
    long long atMs(long long cycle) const {
        return clockedMs ? (*clockedMs)[static_cast<std::size_t>(cycle)] : cycle * period;
    }
    long long lastMs() const { return cycles == 0 ? 0 : atMs(cycles - 1); }
    // The first cycle at or after ms, count() if none.
    long long firstAtOrAfter(long long ms) const;
    // The cycles whose time lies in [fromMs, toMs].
    long long countIn(long long fromMs, long long toMs) const;

private:
    long long period = 0;
    long long cycles = 0;
    std::shared_ptr<const std::vector<long long>> clockedMs;
};

} // namespace korvanesim

#endif
