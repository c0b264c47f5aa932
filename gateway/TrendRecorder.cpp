#include "gateway/TrendRecorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gateway/Log.h"
#include "hostkit/InputError.h"
#include "hostkit/RegularFile.h"
#include "hostkit/TrendFormat.h"

namespace korvanegw {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw korvanekit::OutputError(path + ": cannot open the record: " + why);
}

std::string reason() { return std::strerror(errno); }

// Opens an existing regular file for appending without following a link or
// blocking on a FIFO; -1 when the path is absent.
int openRegular(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return -1;
        }
        refuse(path, reason());
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(path, "it is " + korvanekit::fileKindOf(status.st_mode) + ", not a regular file");
    }
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        refuse(path, errno == ELOOP ? "it is a symbolic link, not a regular file" : reason());
    }
    // Checked again on what was opened: the path may have changed since lstat.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        refuse(path, "it is not a regular file");
    }
    return fd;
}

// A crash may leave the last row in part: the file is cut back to its last
// line end.
bool cutToLastLine(int fd, long long size) {
    char buffer[4096];
    long long end = size;
    while (end > 0) {
        long long start = end > static_cast<long long>(sizeof buffer) ? end - sizeof buffer : 0;
        ssize_t got = ::pread(fd, buffer, static_cast<std::size_t>(end - start), static_cast<off_t>(start));
        if (got != end - start) {
            return false;
        }
        for (long long i = end - start; i > 0; --i) {
            if (buffer[i - 1] == '\n') {
                return start + i == size || ::ftruncate(fd, static_cast<off_t>(start + i)) == 0;
            }
        }
        end = start;
    }
    return ::ftruncate(fd, 0) == 0;
}

// A name for an earlier run's file: the time of its last write, so that its
// rows and its FILE.1 keep one name however often a start is cut short.
std::string stampOf(const struct stat& status) {
    std::tm utc{};
    const time_t seconds = status.st_mtim.tv_sec;
    gmtime_r(&seconds, &utc);
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03ldZ", status.st_mtim.tv_nsec / 1000000L);
    return text;
}

// Moves from to the first free name of to, to-2, to-3...; never replaces.
bool moveAside(const std::string& from, const std::string& to, std::string& moved) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        moved = attempt == 1 ? to : to + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a link fails as well when the name is taken.
            if (::link(from.c_str(), moved.c_str()) == 0) {
                return ::unlink(from.c_str()) == 0;
            }
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace

TrendRecorder::TrendRecorder(std::string file, std::vector<std::string> columns, long long maxBytes, Log* logTo)
    : path(std::move(file)), limit(maxBytes), log(logTo), cells(columns.size()) {
    headerLine = korvanekit::recordHeader(columns) + "\n";
    setAsideEarlierRun();
    if (fd < 0) {
        createFile();
    }
}

TrendRecorder::~TrendRecorder() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void TrendRecorder::setAsideEarlierRun() {
    const std::string rotated = path + ".1";
    int existing = openRegular(path);
    struct stat status {};
    bool hasRows = false;
    if (existing >= 0) {
        ::fstat(existing, &status);
        if (status.st_size == static_cast<off_t>(headerLine.size())) {
            std::string text(headerLine.size(), '\0');
            hasRows = ::pread(existing, &text[0], text.size(), 0) != static_cast<ssize_t>(text.size()) ||
                      text != headerLine;
        } else {
            hasRows = status.st_size > 0;
        }
    }
    struct stat rotatedStatus {};
    const bool rotatedExists = ::lstat(rotated.c_str(), &rotatedStatus) == 0 && S_ISREG(rotatedStatus.st_mode);
    const std::string stamp = path + "." + stampOf(hasRows || !rotatedExists ? status : rotatedStatus);
    std::string moved;
    if (rotatedExists && !moveAside(rotated, stamp + ".1", moved)) {
        const std::string why = reason();
        if (existing >= 0) {
            ::close(existing);
        }
        refuse(path, "cannot set the earlier run's " + rotated + " aside: " + why);
    }
    if (!hasRows) {
        // Empty or a header alone, of these very columns: this run's rows follow it.
        fd = existing;
        size = existing >= 0 ? static_cast<long long>(status.st_size) : 0;
        headerWritten = size > 0;
        return;
    }
    const bool whole = cutToLastLine(existing, static_cast<long long>(status.st_size));
    ::close(existing);
    if (!whole || !moveAside(path, stamp, moved)) {
        refuse(path, "cannot set the earlier run's record aside: " + reason());
    }
    setAsidePath = moved;
}

void TrendRecorder::createFile() {
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        refuse(path, reason());
    }
    size = 0;
    headerWritten = false;
}

void TrendRecorder::rotate() {
    const std::string rotated = path + ".1";
    if (std::rename(path.c_str(), rotated.c_str()) == 0) {
        const int full = fd;
        try {
            createFile();
            ::close(full);
            return;
        } catch (const korvanekit::OutputError&) {
            // Rows go on into the moved file rather than nowhere.
            fd = full;
        }
    }
    const std::string why = reason();
    if (rotationFailures++ == 0 && log != nullptr) {
        log->write(Log::ERROR, "cannot move the record " + path + " to " + rotated + " (" + why +
                                   "); the record grows past its limit, and the move is tried again each cycle");
    }
}

void TrendRecorder::beginCycle(long long monotonicNs, long long wallClockMs) {
    cycleNs = monotonicNs;
    cycleWallMs = wallClockMs;
    for (std::string& cell : cells) {
        cell.clear();
    }
}

// A column past the header throws std::out_of_range; a second set in the same cycle replaces the
// first.
void TrendRecorder::set(std::size_t column, const std::string& value) { cells.at(column) = value; }

bool TrendRecorder::endCycle() {
    struct stat status {};
    if (torn) {
        // Nothing goes after a row in part: it is cut first.
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            return false;
        }
        torn = false;
    }
    if (::fstat(fd, &status) == 0) {
        size = static_cast<long long>(status.st_size);
    }
    if (headerWritten && size >= limit) {
        rotate();
        if (::fstat(fd, &status) == 0) {
            size = static_cast<long long>(status.st_size);
        }
        headerWritten = size > 0;
    }
    const time_t seconds = static_cast<time_t>(cycleWallMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[96];
    std::size_t length = std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(time + length, sizeof time - length, ".%03lldZ,%lld.%09lld", cycleWallMs % 1000,
                  cycleNs / 1000000000LL, cycleNs % 1000000000LL);
    std::string line = headerWritten ? std::string() : headerLine;
    line += time;
    for (const std::string& cell : cells) {
        line += "," + cell;
    }
    line += "\n";
    ssize_t done;
    do {
        done = ::write(fd, line.data(), line.size());
    } while (done < 0 && errno == EINTR);
    if (done == static_cast<ssize_t>(line.size())) {
        size += done;
        headerWritten = true;
        return true;
    }
    torn = done > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0;
    return false;
}

} // namespace korvanegw
