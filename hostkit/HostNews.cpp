/*
 * Buffers log lines and scheduled alerts under one mutex until take swaps them out to the caller.
 */
#include "hostkit/HostNews.h"

#include "hostkit/LogLevelName.h"

namespace korvanekit {

void HostNews::logLine(const refhost::LogLine& line) {
    std::lock_guard<std::mutex> guard(mutex);
    lines.push_back(Line{levelName(line.level), line.logicName + "/" + line.instanceName + ": " + line.text});
}

void HostNews::alertEvent(const refhost::AlertEvent& event) {
    // Other kinds leave no trace here and never take the lock.
    if (event.kind != refhost::AlertEvent::SCHEDULE) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex);
    alerts.push_back(Alert{event.alertId, event.instanceName ? *event.instanceName : ""});
}

void HostNews::take(std::vector<Alert>& alertsOut, std::vector<Line>& linesOut) {
    std::lock_guard<std::mutex> guard(mutex);
    // Cleared before the swap, so old entries cannot come back as news; the caller's capacity is
    // reused.
    alertsOut.clear();
    linesOut.clear();
    alertsOut.swap(alerts);
    linesOut.swap(lines);
}

} // namespace korvanekit
