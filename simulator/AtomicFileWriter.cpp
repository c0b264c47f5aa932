/*
 * Replaces output files by writing each in full beside its target and renaming it into place
 * later. stage may be called for several files and leaves the targets untouched; commit then
 * renames in staging order. Both work on the staged list, and whatever is still on it when a step
 * fails or the writer is destroyed is unlinked.
 */
#include "simulator/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simulator/InputError.h"

namespace korvanesim {

namespace {

std::string failure(const std::string& what, const std::string& path) {
    return "cannot write " + path + ": " + what + ": " + std::strerror(errno);
}

} // namespace

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() {
    for (const Staged& file : staged) {
        ::unlink(file.temporary.c_str());
    }
    staged.clear();
}

void AtomicFileWriter::stage(const std::string& path, const std::string& content) {
    // Same directory as the target, so the rename never crosses file systems.
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        // The message reads errno, so it is built before discard, whose unlink calls may change
        // it.
        std::string message = failure("cannot create a temporary file", path);
        discard();
        throw OutputError(message);
    }
    std::string temporary(name.data());
    staged.push_back(Staged{path, temporary});
    // mkstemp makes the file 0600; an output file is as readable as any other.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        // write may take only part: if 4,096 of 10,000 bytes go out, data moves on by 4,096 and
        // left drops to 5,904 for the next pass.
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::string message = failure("write failed", path);
            ::close(fd);
            discard();
            throw OutputError(message);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    bool synced = ::fsync(fd) == 0;
    // close can overwrite errno, so the fsync error is saved and put back before the message is
    // built.
    int syncError = errno;
    bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        if (!synced) {
            errno = syncError;
        }
        std::string message = failure("flush failed", path);
        discard();
        throw OutputError(message);
    }
}

void AtomicFileWriter::commit() {
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (std::rename(staged[i].temporary.c_str(), staged[i].target.c_str()) != 0) {
            std::string message = failure("rename failed", staged[i].target);
            // Those already renamed are complete files; the rest are removed.
            staged.erase(staged.begin(), staged.begin() + static_cast<long>(i));
            discard();
            throw OutputError(message);
        }
    }
    // The temporary names are gone after the renames, so the destructor must find nothing to
    // unlink.
    staged.clear();
}

} // namespace korvanesim
