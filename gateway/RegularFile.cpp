/*
 * Opens a path for reading and hands out the descriptor only once fstat has shown a regular file
 * behind it; otherwise it throws with the kind found.
 */
#include "gateway/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostkit/InputError.h"

namespace korvanegw {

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

int openRegularFile(const std::string& path, const std::string& what) {
    // Non-blocking: a FIFO would otherwise wait for a writer forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw korvanekit::InputError(path + ": cannot open " + what + ": " + std::strerror(errno));
    }
    // Zeroed so that the mode is defined for the message even when fstat fails.
    struct stat status {};
    // Asking the descriptor, not the path, means a path replaced after the open cannot change the
    // answer.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw korvanekit::InputError(path + ": " + what + " is " + fileKindOf(status.st_mode) +
                                     ", not a regular file");
    }
    // The caller owns the descriptor and must close it.
    return fd;
}

} // namespace korvanegw
