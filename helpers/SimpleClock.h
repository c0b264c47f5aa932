#ifndef ZOHELPERS_SIMPLE_CLOCK_H
#define ZOHELPERS_SIMPLE_CLOCK_H

#include <time.h>

namespace zohelpers {

// Has more than the period passed since the last restart? Whole milliseconds
// on CLOCK_MONOTONIC; a period of 0 or below is always over.
class SimpleClock {
public:
    explicit SimpleClock(long long periodMs);
    ~SimpleClock();

    void reset();
    // Keeps the start instant, so a shorter period may be over at once.
    void updatePeriod(long long periodMs);
    long long getPeriod() const;
    long long getElapsedTime() const;
    bool timeElapsed() const;
    long long getRemainingTime() const;

private:
    timespec start;
    long long period;
};

} // namespace zohelpers

#endif
