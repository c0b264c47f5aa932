#include "gateway/TrendRecorder.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "hostkit/InputError.h"
#include "hostkit/TrendFormat.h"

namespace korvanegw {

TrendRecorder::TrendRecorder(std::string file, std::vector<std::string> columns, long long maxBytes)
    : path(std::move(file)), header(std::move(columns)), limit(maxBytes), cells(header.size()) {
    open("a");
}

TrendRecorder::~TrendRecorder() {
    if (file != nullptr) {
        std::fclose(file);
    }
}

void TrendRecorder::open(const char* mode) {
    file = std::fopen(path.c_str(), mode);
    if (file == nullptr) {
        throw korvanekit::OutputError(path + ": cannot open the record: " + std::strerror(errno));
    }
    struct stat status {};
    written = ::fstat(fileno(file), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
    if (written == 0) {
        const std::string line = korvanekit::recordHeader(header) + "\n";
        std::fputs(line.c_str(), file);
        written += static_cast<long long>(line.size());
    }
}

void TrendRecorder::beginCycle(long long monotonicNs, long long wallClockMs) {
    cycleNs = monotonicNs;
    cycleWallMs = wallClockMs;
    for (std::string& cell : cells) {
        cell.clear();
    }
}

void TrendRecorder::set(std::size_t column, const std::string& value) { cells.at(column) = value; }

bool TrendRecorder::endCycle() {
    if (written >= limit) {
        std::fclose(file);
        file = nullptr;
        std::rename(path.c_str(), (path + ".1").c_str());
        open("w");
    }
    const time_t seconds = static_cast<time_t>(cycleWallMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[96];
    std::size_t length = std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(time + length, sizeof time - length, ".%03lldZ,%lld.%09lld", cycleWallMs % 1000,
                  cycleNs / 1000000000LL, cycleNs % 1000000000LL);
    std::string line = time;
    for (const std::string& cell : cells) {
        line += "," + cell;
    }
    line += "\n";
    bool ok = std::fputs(line.c_str(), file) >= 0 && std::fflush(file) == 0;
    written += static_cast<long long>(line.size());
    return ok;
}

} // namespace korvanegw
