/*
 * Runs the gateway executable as a child process and reports how it ended. Both ways of use start
 * the child with spawn() and collect it with reap(), which bounds the wait. A GatewayProcess stays
 * up until it is terminated or destroyed, while runGateway() waits for the child to end by itself
 * and then reads its output from temporary files.
 */
#include "GatewayProcess.h"

#include "tests/support/TargetCommand.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gwtest {

namespace {

pid_t spawn(const std::vector<std::string>& arguments, const std::string& outFile,
            const std::string& errFile) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<std::string> copies = korvanetest::targetCommand(KORVANE_GATEWAY_EXECUTABLE);
        copies.insert(copies.end(), arguments.begin(), arguments.end());
        // These pointers lead into the strings of copies, which must not change or grow before
        // execvp.
        std::vector<char*> argv;
        for (std::string& argument : copies) {
            argv.push_back(&argument[0]);
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status once the child ends within timeoutMs, else -1 after SIGKILL.
int reap(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // A child ended by a signal also gives -1, just like one that ran out of time.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

GatewayProcess::GatewayProcess(const std::vector<std::string>& arguments, const std::string& errFile)
    : pid(spawn(arguments, "/dev/null", errFile)) {}

GatewayProcess::~GatewayProcess() {
    if (pid > 0) {
        terminate();
    }
}

int GatewayProcess::terminate() {
    ::kill(pid, SIGTERM);
    int status = reap(pid, 10000);
    // Tells the destructor that nothing is left to stop; call terminate() once at most.
    pid = -1;
    return status;
}

Finished runGateway(const std::vector<std::string>& arguments) {
    char outName[] = "/tmp/korvane-gateway-out-XXXXXX";
    char errName[] = "/tmp/korvane-gateway-err-XXXXXX";
    ::close(::mkstemp(outName));
    ::close(::mkstemp(errName));
    Finished finished;
    finished.exitStatus = reap(spawn(arguments, outName, errName), 30000);
    // Read only after reap() returned, when the child can write no more.
    finished.out = slurp(outName);
    finished.err = slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return finished;
}

} // namespace gwtest
