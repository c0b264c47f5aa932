#ifndef KORVANE_KIT_HOST_NEWS_H
#define KORVANE_KIT_HOST_NEWS_H

#include <mutex>
#include <string>
#include <vector>

#include "reference-host/Manager.h"

namespace korvanekit {

// What the library told a host since it was last asked: the alerts it
// scheduled and the lines it logged, each in its order. The cycle loop takes
// it every cycle, so it holds at most a cycle's worth (or the creation's).
class HostNews : public refhost::LogListener, public refhost::AlertListener {
public:
    struct Alert {
        std::string alertId;
        std::string instance; // empty for a logic-wide alert
    };
    struct Line {
        std::string level; // "INFO", ...
        std::string text; // "logic/instance: text"
    };

    void logLine(const refhost::LogLine& line) override;
    void alertEvent(const refhost::AlertEvent& event) override;

    // Hands over what arrived and starts afresh.
    void take(std::vector<Alert>& alertsOut, std::vector<Line>& linesOut);

private:
    std::mutex mutex; // the lines and the alerts arrive under different locks
    std::vector<Alert> alerts;
    std::vector<Line> lines;
};

} // namespace korvanekit

#endif
