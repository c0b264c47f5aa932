#ifndef KORVANE_GATEWAY_REGULAR_FILE_H
#define KORVANE_GATEWAY_REGULAR_FILE_H

#include <string>

#include <sys/types.h>

namespace korvanegw {

// What a path that is not a regular file is, for a refusal: "a FIFO",
// "a device", "a folder", "a symbolic link", "a socket".
std::string fileKindOf(mode_t mode);

// Opens a file the gateway reads (a password, a CA, a certificate, a key)
// for reading, without blocking on a FIFO and never leaving a device open:
// the descriptor, checked through itself to be a regular file. Throws
// korvanekit::InputError naming the path and what it is for ("the password
// file") when it is absent, unreadable or not a regular file.
int openRegularFile(const std::string& path, const std::string& what);

} // namespace korvanegw

#endif
