/*
 * Writes flushed log lines to standard error under one mutex, and thins repeats by a time and a
 * count kept for each key.
 */
#include "gateway/Log.h"

#include <cstdio>

namespace korvanegw {

namespace {

const char* levelName(Log::Level level) {
    switch (level) {
    case Log::INFO:
        return "info";
    case Log::WARNING:
        return "warning";
    case Log::ERROR:
        return "error";
    }
    return "?";
}

constexpr long long MINUTE_NS = 60LL * 1000000000LL;

} // namespace

void Log::write(Level level, const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex);
    std::fprintf(stderr, "korvane-gateway: %s: %s\n", levelName(level), text.c_str());
    std::fflush(stderr);
}

void Log::throttled(Level level, const std::string& key, long long nowNs, const std::string& text) {
    long long suppressed = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = throttles.find(key);
        // With one key at 0, 20, 50 and 70 s, the lines at 20 and 50 s are only counted, and the
        // one at 70 s is written with "2 more".
        if (found != throttles.end() && nowNs - found->second.lastNs < MINUTE_NS) {
            ++found->second.suppressed;
            return;
        }
        Throttle& throttle = throttles[key];
        suppressed = throttle.suppressed;
        throttle.lastNs = nowNs;
        throttle.suppressed = 0;
    }
    // Called once the block above has released the mutex: write locks it again, and std::mutex is
    // not recursive.
    write(level, suppressed == 0
                     ? text
                     : text + " (" + std::to_string(suppressed) + " more like it in the last minute)");
}

} // namespace korvanegw
