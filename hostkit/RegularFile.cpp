/*
 * Opens files that must be regular ones and detects whether a file has changed between two looks
 * at it. A caller takes a FileStamp of an open descriptor with stampOf, takes another later, and
 * gets the difference in words from stampChange.
 */
#include "hostkit/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostkit/InputError.h"

namespace korvanekit {

// A symbolic link shows up only in a mode from lstat, since stat and fstat describe the link's
// target.
std::string fileKindOf(mode_t mode) {
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// The caller owns the returned descriptor and must close it; on a refusal it is closed here before
// the throw.
int openRegularFile(const std::string& path, const std::string& what) {
    // Non-blocking: a FIFO would otherwise wait for a writer forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw InputError(path + ": cannot open " + what + ": " + std::strerror(errno));
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // read even if the name is reassigned meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw InputError(path + ": " + what + " is " + fileKindOf(status.st_mode) +
                                     ", not a regular file");
    }
    return fd;
}

FileStamp stampOf(int fd) {
    struct stat status {};
    FileStamp stamp;
    // If fstat fails, no error is raised and the stamp keeps its initial values.
    if (::fstat(fd, &status) == 0) {
        stamp.device = status.st_dev;
        stamp.inode = status.st_ino;
        stamp.size = status.st_size;
        stamp.modifiedNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    }
    return stamp;
}

// Returns an empty text when nothing differs. Identity is compared first, because size and time
// say nothing useful about a different file; a write that keeps the size shows only in the time.
std::string stampChange(const FileStamp& was, const FileStamp& now) {
    if (was.device != now.device || was.inode != now.inode) {
        return "another file has taken its name";
    }
    if (was.size != now.size) {
        return "its size went from " + std::to_string(was.size) + " to " + std::to_string(now.size) + " bytes";
    }
    if (was.modifiedNs != now.modifiedNs) {
        return "it was written to";
    }
    return "";
}

} // namespace korvanekit
