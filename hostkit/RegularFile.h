#ifndef KORVANE_KIT_REGULAR_FILE_H
#define KORVANE_KIT_REGULAR_FILE_H

#include <string>

#include <sys/types.h>

namespace korvanekit {

// What a path that is not a regular file is, for a refusal: "a FIFO",
// "a device", "a folder", "a symbolic link", "a socket".
std::string fileKindOf(mode_t mode);

// Opens a file a host reads (a password, a CA, a key, a recording) for
// reading, without blocking on a FIFO and never leaving a device open: the
// descriptor, checked through itself to be a regular file. Throws InputError
// naming the path and what it is for ("the password file") when it is
// absent, unreadable or not a regular file.
int openRegularFile(const std::string& path, const std::string& what);

// Which file a descriptor reads and how it stood: a file replaced, grown or
// written to gets another stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
};
FileStamp stampOf(int fd);
// How now differs from was, for a refusal ("its size went from 10 to 12
// bytes"); empty when they are the same.
std::string stampChange(const FileStamp& was, const FileStamp& now);

} // namespace korvanekit

#endif
