#include "simulator/commands/TestPool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "simulator/commands/TestWireFormat.h"
#include "simulator/model/InputError.h"

namespace korvanesim {

namespace {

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

} // namespace

void TestPool::start(std::size_t index) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw OutputError(std::string("cannot start a test run: ") + std::strerror(errno));
    }
    // What the parent has buffered is written by the parent alone.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        throw OutputError(std::string("cannot start a test run: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::close(fds[0]);
        writeAll(fds[1], encode(runTestCase(paths[index], library)));
        ::_exit(0);
    }
    ::close(fds[1]);
    workers.push_back(Worker{pid, fds[0], index, std::string()});
}

std::size_t TestPool::wait() {
    std::size_t ended = 0;
    std::vector<pollfd> polled;
    for (const Worker& w : workers) {
        polled.push_back(pollfd{w.fd, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) {
        throw OutputError(std::string("waiting for the test runs failed: ") + std::strerror(errno));
    }
    for (std::size_t i = polled.size(); i-- > 0;) {
        if (polled[i].revents == 0) {
            continue;
        }
        Worker& w = workers[i];
        char buffer[65536];
        ssize_t n = ::read(w.fd, buffer, sizeof buffer);
        if (n > 0) {
            w.data.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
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
    CaseResult& r = results[w.index];
    r.path = paths[w.index];
    if (!decode(w.data, r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r = CaseResult();
        r.path = paths[w.index];
        r.error = paths[w.index] + ": the run ended abnormally" +
                  (WIFSIGNALED(status) ? std::string(" (") + ::strsignal(WTERMSIG(status)) + ")" : "");
    }
    ready[w.index] = true;
}

} // namespace korvanesim
