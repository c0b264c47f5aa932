/*
 * Keeps a table of temporary files so that a fatal signal can remove them before the process ends.
 * createTemporary enters a file and hands back its slot number, which removeTemporary and
 * renameTemporary need to release the entry. These functions and forgetTemporaries change the
 * table under SignalsBlocked, while the handler reads it without a lock.
 */
#include "simulator/report/OutputSignals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvanesim {

namespace {

// Temporary files by slot, for the signal handler: fixed storage, written
// only with every signal blocked, so the handler never sees half a name.
const int SLOTS = 8;
char slotPaths[SLOTS][PATH_MAX + 1];
// The flag alone decides whether the handler uses a path, so a released slot may keep its old
// text.
volatile sig_atomic_t slotUsed[SLOTS];
struct sigaction defaultAction;

const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
                              SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGSYS,  SIGTRAP};

// Runs in signal context, so it keeps to fixed storage and to unlink, sigaction and raise, which
// are async-signal-safe.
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
    // Restores the saved mask instead of unblocking everything, so signals the caller had blocked
    // stay blocked.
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

} // namespace

void installOutputSignalHandlers() {
    // Filled in before any handler is installed, because the handler reads it.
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
    // The upward order matters: with 0 and 2 closed, 0 is filled first, so the next open returns
    // 2.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open gives the lowest free number, which is this one.
            ::open("/dev/null", O_RDONLY);
        }
    }
}

int createTemporary(std::vector<char>& pattern, int& slot, int& error) {
    SignalsBlocked blocked;
    slot = -1;
    for (int i = 0; i < SLOTS && slot < 0; ++i) {
        if (!slotUsed[i]) {
            slot = i;
        }
    }
    if (slot < 0) {
        error = EMFILE;
        return -1;
    }
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    error = errno;
    if (fd >= 0) {
        // The pattern ends in a null, as mkostemp needs, so the copy is a complete C string before
        // the flag makes it visible to the handler.
        std::memcpy(slotPaths[slot], pattern.data(), pattern.size());
        slotUsed[slot] = 1;
    }
    return fd;
}

void removeTemporary(const std::string& path, int slot) {
    SignalsBlocked blocked;
    ::unlink(path.c_str());
    releaseSlot(slot);
}

int renameTemporary(const std::string& path, const std::string& target, int slot) {
    SignalsBlocked blocked;
    if (::rename(path.c_str(), target.c_str()) != 0) {
        // The slot stays in use, so a signal arriving before the caller removes the file still
        // cleans it up.
        return errno;
    }
    releaseSlot(slot);
    return 0;
}

void forgetTemporaries() {
    SignalsBlocked blocked;
    for (int i = 0; i < SLOTS; ++i) {
        slotUsed[i] = 0;
    }
}

} // namespace korvanesim
