/*
 * Reads a password from a file on which group and others have no permissions at all. The mode
 * check, the reading and the cut to the first line run in that order, the first two on one
 * descriptor, which is closed before the result is judged.
 */
#include "gateway/PasswordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostkit/InputError.h"
#include "hostkit/RegularFile.h"

namespace korvanegw {

std::string readPasswordFile(const std::string& path) {
    using korvanekit::InputError;
    // Opened first and checked through the descriptor: the file checked is the file read.
    int fd = korvanekit::openRegularFile(path, "the password file");
    struct stat status {};
    ::fstat(fd, &status);
    // A single group or other bit is enough to refuse, execute included: 0640 leaves 040 and 0601
    // leaves 001.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        throw korvanekit::InputError(path + ": the password file has mode " + mode +
                         "; it must be readable by its owner only (chmod 600)");
    }
    std::string content;
    char buffer[512];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved first, as close may overwrite errno.
            int error = errno;
            ::close(fd);
            throw korvanekit::InputError(path + ": cannot read the password file: " + std::strerror(error));
        }
        // Stops only once past 65535 bytes, so that a first line of exactly that length still
        // passes and a longer one is told apart below.
        if (got == 0 || content.size() > 65535) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::size_t end = content.find_first_of("\r\n");
    if (end != std::string::npos) {
        content.resize(end);
    }
    if (content.empty()) {
        throw korvanekit::InputError(path + ": the password file's first line is empty");
    }
    if (content.size() > 65535) {
        throw korvanekit::InputError(path + ": the password is longer than MQTT allows (65535 bytes)");
    }
    return content;
}

} // namespace korvanegw
