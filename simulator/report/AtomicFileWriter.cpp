#include "simulator/report/AtomicFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "simulator/model/InputError.h"

namespace korvanesim {

namespace {

std::string failure(const std::string& what, const std::string& name, int error) {
    return "cannot write " + name + ": " + what + ": " + std::strerror(error);
}

// Temporary files by slot, for the signal handler: fixed storage, written
// only with every signal blocked, so the handler never sees half a name.
const int SLOTS = 8;
char slotPaths[SLOTS][PATH_MAX + 1];
volatile sig_atomic_t slotUsed[SLOTS];
struct sigaction defaultAction;

const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
                              SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGSYS,  SIGTRAP};

extern "C" void removeTemporariesAndDie(int signal) {
    for (int i = 0; i < SLOTS; ++i) {
        if (slotUsed[i]) {
            ::unlink(slotPaths[i]);
        }
    }
    // The signal is blocked while this runs; it ends the process on return.
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous;
};

void releaseSlot(int slot) {
    if (slot >= 0) {
        slotUsed[slot] = 0;
    }
}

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
    throw OutputError(failure("cannot follow the symbolic link", path, ELOOP));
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

void installOutputSignalHandlers() {
    defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction cleanup = {};
    cleanup.sa_handler = removeTemporariesAndDie;
    sigfillset(&cleanup.sa_mask);
    for (int signal : ENDING_SIGNALS) {
        struct sigaction current;
        // An ignored signal stays ignored, and a sanitizer's handler stays in place.
        if (::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL) {
            ::sigaction(signal, &cleanup, nullptr);
        }
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void occupyClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open gives the lowest free number, which is this one.
            ::open("/dev/null", O_RDONLY);
        }
    }
}

OutputStream::OutputStream(int descriptor, std::string name)
    : fd(descriptor), displayName(std::move(name)), buffer(1 << 16) {}

void OutputStream::write(const char* data, std::size_t size) {
    char* at = reserve(size);
    std::memcpy(at, data, size);
    used += size;
}

void OutputStream::makeRoom(std::size_t size) {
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
            used = 0;
            throw OutputError(failure("write failed", displayName, error));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    used = 0;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
    for (Output& output : outputs) {
        if (output.stream) {
            ::close(output.stream->descriptor());
        }
        if (!output.temporary.empty()) {
            SignalsBlocked blocked;
            ::unlink(output.temporary.c_str());
            releaseSlot(output.slot);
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
            throw OutputError(failure("cannot open", path, errno));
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
            throw OutputError(failure("cannot create a temporary file", path, ENAMETOOLONG));
        }
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = -1;
        int error = 0;
        {
            SignalsBlocked blocked;
            for (int i = 0; i < SLOTS && output.slot < 0; ++i) {
                if (!slotUsed[i]) {
                    output.slot = i;
                }
            }
            if (output.slot < 0) {
                throw OutputError(failure("cannot create a temporary file", path, EMFILE));
            }
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            error = errno;
            if (fd >= 0) {
                std::memcpy(slotPaths[output.slot], name.data(), name.size());
                slotUsed[output.slot] = 1;
            }
        }
        if (fd < 0) {
            throw OutputError(failure("cannot create a temporary file", path, error));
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
            throw OutputError(failure("flush failed", output.stream->name(), errno));
        }
        output.stream.reset();
        if (::close(fd) != 0 && errno != EINTR) {
            throw OutputError(failure("flush failed", output.target, errno));
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        Output& output = outputs[i];
        if (output.temporary.empty()) {
            continue;
        }
        SignalsBlocked blocked;
        if (::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            std::string message = failure("rename failed", output.target, errno);
            // Those already renamed are complete files; the rest are removed.
            outputs.erase(outputs.begin(), outputs.begin() + static_cast<long>(i));
            discard();
            throw OutputError(message);
        }
        releaseSlot(output.slot);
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
