#include "simulator/report/AtomicFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hostkit/InputError.h"
#include "simulator/report/OutputSignals.h"

namespace korvanesim {

namespace {

// The path a write through a symbolic link lands on: the last component's
// links followed (a dangling one too), the directories left as given.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> text(PATH_MAX + 1);
        ssize_t length = ::readlink(current.c_str(), text.data(), text.size() - 1);
        if (length <= 0) {
            return current;
        }
        std::string link(text.data(), static_cast<std::size_t>(length));
        std::size_t slash = current.rfind('/');
        current = link[0] == '/' || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
    throw korvanekit::OutputError(outputFailure("cannot follow the symbolic link", path, ELOOP));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The standard stream (1 or 2) that is this very file, else -1.
int standardStreamOf(const struct stat& file) {
    for (int fd : {1, 2}) {
        struct stat stream;
        if (::fstat(fd, &stream) == 0 && sameFile(stream, file)) {
            return fd;
        }
    }
    return -1;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
    for (Output& output : outputs) {
        if (output.stream) {
            ::close(output.stream->descriptor());
        }
        if (!output.temporary.empty()) {
            removeTemporary(output.temporary, output.slot);
        }
    }
    outputs.clear();
}

OutputStream& AtomicFileWriter::open(const std::string& path) {
    Output output;
    output.target = path;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            throw korvanekit::OutputError(outputFailure("cannot open", path, errno));
        }
        output.stream.reset(new OutputStream(fd, path));
    } else if (::stat(path.c_str(), &info) == 0 && standardStreamOf(info) >= 0) {
        // Replacing the file would leave the stream writing to the old one.
        output.stream.reset(new OutputStream(::dup(standardStreamOf(info)), path));
    } else {
        output.target = followLinks(path);
        // Same directory as the target, so the rename never crosses file systems.
        std::string pattern = output.target + ".tmp-XXXXXX";
        if (pattern.size() > PATH_MAX) {
            throw korvanekit::OutputError(outputFailure("cannot create a temporary file", path, ENAMETOOLONG));
        }
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int error = 0;
        int fd = createTemporary(name, output.slot, error);
        if (fd < 0) {
            throw korvanekit::OutputError(outputFailure("cannot create a temporary file", path, error));
        }
        output.temporary = name.data();
        // mkstemp makes the file 0600; an output file is as readable as any other.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        output.stream.reset(new OutputStream(fd, path));
    }
    outputs.push_back(std::move(output));
    return *outputs.back().stream;
}

void AtomicFileWriter::commit() {
    for (Output& output : outputs) {
        output.stream->flush();
        int fd = output.stream->descriptor();
        // Writes to a disk can still fail here (quota, NFS); a device has nothing to sync.
        if (!output.temporary.empty() && ::fsync(fd) != 0) {
            throw korvanekit::OutputError(outputFailure("flush failed", output.stream->name(), errno));
        }
        output.stream.reset();
        if (::close(fd) != 0 && errno != EINTR) {
            throw korvanekit::OutputError(outputFailure("flush failed", output.target, errno));
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        Output& output = outputs[i];
        if (output.temporary.empty()) {
            continue;
        }
        int error = renameTemporary(output.temporary, output.target, output.slot);
        if (error != 0) {
            std::string message = outputFailure("rename failed", output.target, error);
            // Those already renamed are complete files; the rest are removed.
            outputs.erase(outputs.begin(), outputs.begin() + static_cast<long>(i));
            discard();
            throw korvanekit::OutputError(message);
        }
        output.temporary.clear();
    }
    outputs.clear();
}

bool sameOutput(const std::string& first, const std::string& second) {
    if (first == second) {
        return true;
    }
    struct stat a;
    struct stat b;
    bool firstExists = first == "-" ? ::fstat(1, &a) == 0 : ::stat(first.c_str(), &a) == 0;
    bool secondExists = second == "-" ? ::fstat(1, &b) == 0 : ::stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists) {
        return sameFile(a, b);
    }
    return !firstExists && !secondExists && first != "-" && second != "-" &&
           followLinks(first) == followLinks(second);
}

} // namespace korvanesim
