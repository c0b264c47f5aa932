/*
 * Collects output in a 64 KiB buffer and hands it to the descriptor when a reservation no longer
 * fits or flush() is called. Nothing is written on destruction, so flush() has to follow the last
 * write.
 */
#include "simulator/report/OutputStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostkit/InputError.h"

namespace korvanesim {

std::string outputFailure(const std::string& what, const std::string& name, int error) {
    return "cannot write " + name + ": " + what + ": " + std::strerror(error);
}

OutputStream::OutputStream(int descriptor, std::string name)
    : fd(descriptor), displayName(std::move(name)), buffer(1 << 16) {}

void OutputStream::write(const char* data, std::size_t size) {
    char* at = reserve(size);
    std::memcpy(at, data, size);
    used += size;
}

void OutputStream::makeRoom(std::size_t size) {
    // Flushing first leaves used at 0, so the buffer grows only for a request larger than all of
    // it.
    flush();
    if (buffer.size() < size) {
        buffer.resize(size);
    }
}

void OutputStream::flush() {
    const char* data = buffer.data();
    std::size_t left = used;
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            // Drops the pending bytes, so a later flush does not send them again.
            used = 0;
            throw korvanekit::OutputError(outputFailure("write failed", displayName, error));
        }
        // A write may take only part of the data; the loop goes on with the rest.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    used = 0;
}

} // namespace korvanesim
