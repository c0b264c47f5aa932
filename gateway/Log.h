#ifndef KORVANE_GATEWAY_LOG_H
#define KORVANE_GATEWAY_LOG_H

#include <map>
#include <mutex>
#include <string>

namespace korvanegw {

// The gateway's log: one line each on standard error ("korvane-gateway:
// LEVEL: text"), which a service manager's journal keeps. Any thread may
// write; the lines never interleave. No secret is ever handed in.
class Log {
public:
    enum Level { INFO, WARNING, ERROR };

    void write(Level level, const std::string& text);
    // At most one line per key and minute (a topic's refusals); the next line
    // says how many were left out meanwhile. nowNs: the real clock.
    void throttled(Level level, const std::string& key, long long nowNs, const std::string& text);

private:
    struct Throttle {
        long long lastNs = 0;
        long long suppressed = 0;
    };
    std::mutex mutex;
    std::map<std::string, Throttle> throttles;
};

} // namespace korvanegw

#endif
