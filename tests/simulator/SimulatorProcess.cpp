/*
 * Runs the simulator as a child process and hands back how it ended and what it wrote. A call to
 * runSimulator becomes a ProcessSetup for runSimulatorWith, which forks; the child redirects its
 * descriptors, applies the limits and ends in execSimulator, while the parent waits, optionally
 * sending a signal midway. Output travels through two files in a TemporaryDirectory instead of
 * pipes, so the parent can wait first and read afterwards without the child blocking on a full
 * pipe. The remaining helpers prepare input files and inspect what a run left behind.
 */
#include "SimulatorProcess.h"

#include "tests/support/TargetCommand.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace simtest {

ProcessResult runSimulator(const std::vector<std::string>& arguments, const std::string& workingDirectory) {
    ProcessSetup setup;
    setup.arguments = arguments;
    setup.workingDirectory = workingDirectory;
    return runSimulatorWith(setup);
}

void execSimulator(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> command = korvanetest::targetCommand(KORVANE_SIM_EXECUTABLE);
    command.insert(command.end(), arguments.begin(), arguments.end());
    // These pointers reach into the strings of command, so command must not be changed between
    // here and the exec.
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(&word[0]);
    }
    // execvp finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    ::unsetenv("KORVANE_SHARD");
    ::unsetenv("JOB_COMPLETION_INDEX");
    ::unsetenv("KORVANE_SHARD_COUNT");
    // Comes after the removals, so a test can still pass a KORVANE_SHARD of its own to the child.
    for (const std::string& setting : environment) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c".
        std::string::size_type equals = setting.find('=');
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

ProcessResult runSimulatorWith(const ProcessSetup& setup) {
    TemporaryDirectory capture;
    std::string outPath = capture.file("stdout");
    std::string errPath = capture.file("stderr");
    // The pipe is made for every run but used just by PIPE_WITHOUT_READER. Its read end is closed
    // before the fork, so neither process holds a reader and a write by the child raises SIGPIPE.
    int noReader[2];
    if (::pipe(noReader) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ::close(noReader[0]);
    pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child leaves this block through exec or _exit, never by returning. The destructor of
    // capture therefore runs in the parent alone, and the files last until they are read.
    if (child == 0) {
        int out = -1;
        switch (setup.stdoutGoes) {
        case ProcessSetup::CAPTURED:
            out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case ProcessSetup::DEV_FULL:
            out = ::open("/dev/full", O_WRONLY);
            break;
        // Descriptor 1 is closed further down; /dev/null just gives the check and the dup2 in
        // between a valid descriptor.
        case ProcessSetup::CLOSED:
            out = ::open("/dev/null", O_WRONLY);
            break;
        case ProcessSetup::PIPE_WITHOUT_READER:
            out = noReader[1];
            break;
        }
        // Both capture files are opened before chdir, because a relative TMPDIR makes their paths
        // relative to the parent's directory.
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        // A failed setup ends with 127, the status a failed exec gives too, so the caller sees it
        // in exitStatus and not as an exception.
        if (out < 0 || err < 0 || in < 0 || ::chdir(setup.workingDirectory.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (setup.stdoutGoes == ProcessSetup::CLOSED) {
            ::close(1);
        }
        // The test runner's own dispositions are not the child's.
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) {
            ::signal(signal, SIG_DFL);
        }
        // Soft and hard limit are equal, and 0 is a real limit. The captured stdout and stderr are
        // regular files, so it applies to them as well.
        if (setup.fileSizeLimit >= 0) {
            rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        execSimulator(setup.arguments, setup.environment);
    }
    ::close(noReader[1]);
    int status = 0;
    if (setup.signalWhileStaging != 0) {
        // Polls until the child has staged an output or ended.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            // A directory that does not exist yet gives null here, and the loop simply polls
            // again.
            DIR* dir = ::opendir(setup.watchedDirectory.c_str());
            bool staged = false;
            while (dir != nullptr && !staged) {
                dirent* entry = ::readdir(dir);
                if (entry == nullptr) {
                    break;
                }
                staged = std::string(entry->d_name).find(".tmp-") != std::string::npos;
            }
            if (dir != nullptr) {
                ::closedir(dir);
            }
            // The child has not been waited for yet, so its process id cannot have been reused
            // even if it ended meanwhile. The blocking wait then fills status.
            if (staged) {
                ::kill(child, setup.signalWhileStaging);
                ::waitpid(child, &status, 0);
                break;
            }
            ::usleep(2000);
        }
    } else {
        ::waitpid(child, &status, 0);
    }
    ProcessResult result;
    // A child ended by SIGTERM gives exitStatus -1 and signal 15; a normal exit gives its status
    // and signal 0.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::vector<std::string> temporaryFiles(const TemporaryDirectory& directory) {
    std::vector<std::string> names;
    for (const std::string& name : directory.entries()) {
        if (name.find(".tmp-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-sim-test-XXXXXX";
    // mkdtemp writes the generated name over the X's, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    directory = name.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::vector<std::string> TemporaryDirectory::entries() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting keeps comparisons in tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell the two apart
// asks fileExists first.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string examplePath(const std::string& name) { return std::string(KORVANE_EXAMPLES_DIR) + "/" + name; }

std::string libraryPath() { return KORVANE_LIBRARY_FILE; }

} // namespace simtest
