/*
 * Runs each scenario without a load error in a forked child and collects its result over a pipe.
 * start() forks the worker, which runs the case, writes the encoded result and exits. wait()
 * sleeps in poll until a pipe has something or the nearest deadline passes, kills overdue workers
 * and gathers the bytes; finish() then reaps the worker and fills its slot. The scenario's index
 * ties worker, result and ready flag together, so runs may end in any order while run() reports
 * them in file order.
 */
#include "simulator/commands/TestPool.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "simulator/commands/TestWireFormat.h"
#include "hostkit/InputError.h"
#include "hostkit/TimeFormat.h"
#include "simulator/report/OutputSignals.h"
#include "hostkit/WallClock.h"

namespace korvanesim {

namespace {

// A pipe may take less than it is offered, so the loop goes on from the bytes already written. Any
// error but an interruption ends it without a word, and the reader is left with the part that got
// through.
void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string secondsText(double seconds) {
    return korvanekit::formatSeconds(static_cast<long long>(std::llround(seconds * 1000))) + " s";
}

} // namespace

TestPool::~TestPool() {
    // Only when the run is cut short (an exception): no worker outlives the pool.
    for (Worker& w : workers) {
        ::kill(w.pid, SIGKILL);
        ::close(w.fd);
        // An interrupted waitpid has reaped nothing, so it is repeated; otherwise the killed child
        // would stay a zombie.
        while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool TestPool::start(std::size_t index) {
    const FoundScenario& scenario = scenarios[index];
    if (!scenario.error.empty()) {
        results[index].path = scenario.path;
        results[index].error = scenario.error;
        ready[index] = true;
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        throw korvanekit::OutputError(std::string("cannot start a test run: ") + std::strerror(errno));
    }
    // What the parent has buffered is written by the parent alone.
    std::fflush(nullptr);
    // Read before the fork, so that the child has a value to compare getppid() with.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        throw korvanekit::OutputError(std::string("cannot start a test run: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // The worker ends when the parent does, by a signal, a reader gone or
        // SIGTERM, whose handler first removes what the worker staged (a
        // blessed reference); the parent's staged report is the parent's to remove.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. If it died before that, the
        // child already has another parent and must end by itself.
        if (::getppid() != parent) {
            ::_exit(1);
        }
        forgetTemporaries();
        ::close(fds[0]);
        // A copy, because the data file's name differs by scenario while the pool's options are
        // shared.
        CaseOptions own = options;
        if (!own.figuresDir.empty()) {
            own.dataFile = caseDataFile(index, scenario.path);
        }
        // _exit follows at once: it runs none of the exit handlers and flushes none of the stdio
        // buffers inherited from the parent.
        writeAll(fds[1], encode(runTestCase(scenario.path, *library, own)));
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end must be closed by now. Left open, it would keep read() from reaching
    // the end of the pipe, and workers forked later would inherit it too.
    workers.push_back(Worker{pid, fds[0], index, std::string(), korvanekit::realSeconds(), false});
    return true;
}

std::size_t TestPool::wait() {
    std::size_t ended = 0;
    std::vector<pollfd> polled;
    // -1 lets poll wait without limit; the loop lowers it to the nearest deadline.
    int waitMs = -1;
    double now = korvanekit::realSeconds();
    for (const Worker& w : workers) {
        polled.push_back(pollfd{w.fd, POLLIN, 0});
        // A worker already killed is left out: its past deadline would make the wait 0 and turn
        // the loop into a spin.
        if (timeout > 0 && !w.timedOut) {
            // Rounded up so that poll does not wake just short of the deadline: 2.0005 s left
            // gives 2001 ms. The cap keeps the value within poll's int.
            double left = std::max(0.0, w.startedAt + timeout - now);
            int ms = static_cast<int>(std::min(std::ceil(left * 1000), static_cast<double>(INT_MAX)));
            waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
        }
    }
    if (::poll(polled.data(), polled.size(), waitMs) < 0 && errno != EINTR) {
        throw korvanekit::OutputError(std::string("waiting for the test runs failed: ") + std::strerror(errno));
    }
    now = korvanekit::realSeconds();
    // From the back, because erasing an entry shifts those after it, and polled[i] must go on
    // matching workers[i] for the ones still to visit.
    for (std::size_t i = polled.size(); i-- > 0;) {
        Worker& w = workers[i];
        if (timeout > 0 && !w.timedOut && now >= w.startedAt + timeout) {
            // Its pipe then reads to its end, which finishes it below or on the next wait.
            w.timedOut = true;
            ::kill(w.pid, SIGKILL);
        }
        if (polled[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        ssize_t n = ::read(w.fd, buffer, sizeof buffer);
        if (n > 0) {
            w.data.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Before the erase, which destroys the entry w refers to. A read error other than an
            // interruption ends the worker just as the end of its pipe does.
            finish(w);
            workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
            ++ended;
        }
    }
    return ended;
}

void TestPool::finish(Worker& w) {
    ::close(w.fd);
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string& path = scenarios[w.index].path;
    CaseResult& r = results[w.index];
    r.path = path;
    // Tested first, so a worker killed at its limit counts as timed out even if its whole result
    // had arrived.
    if (w.timedOut) {
        r = CaseResult();
        r.path = path;
        r.seconds = timeout;
        r.error = path + ": timed out after " + secondsText(timeout) + " (see --timeout)";
    } else if (!decode(w.data, r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // decode() may have filled part of the result before it failed, so the slot starts afresh.
        r = CaseResult();
        r.path = path;
        r.error = path + ": the run ended abnormally" +
                  (WIFSIGNALED(status) ? std::string(" (") + ::strsignal(WTERMSIG(status)) + ")" : "");
    }
    ready[w.index] = true;
}

} // namespace korvanesim
