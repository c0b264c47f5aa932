#ifndef KORVANE_TESTS_SIMULATOR_PROCESS_H
#define KORVANE_TESTS_SIMULATOR_PROCESS_H

#include <string>
#include <vector>

namespace simtest {

struct ProcessResult {
    int exitStatus = -1; // -1 when the process did not exit normally
    int signal = 0; // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// How the child is started, beyond its arguments.
struct ProcessSetup {
    std::vector<std::string> arguments;
    std::string workingDirectory = ".";
    enum Stdout { CAPTURED, DEV_FULL, CLOSED, PIPE_WITHOUT_READER };
    Stdout stdoutGoes = CAPTURED;
    long long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes, when not negative
    // Sent to the child once a temporary output file ("*.tmp-*") shows up in
    // watchedDirectory, that is while it writes its outputs.
    int signalWhileStaging = 0;
    std::string watchedDirectory;
    // NAME=VALUE set in the child, after what it would inherit is cleared.
    std::vector<std::string> environment;
};

// In a forked child: replaces the process with the built korvane-sim and the
// arguments (through the target's emulator in a cross build); exits 127 if
// that fails. A KORVANE_SHARD of the environment the tests run in (a CI
// job's) is not passed on: the project's own test runs are never sharded.
// environment: NAME=VALUE set after that.
[[noreturn]] void execSimulator(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment = {});

// Runs the built korvane-sim with the arguments, in workingDirectory.
ProcessResult runSimulator(const std::vector<std::string>& arguments,
                           const std::string& workingDirectory = ".");
ProcessResult runSimulatorWith(const ProcessSetup& setup);

// A fresh directory under the system's temporary directory, removed with its content.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return directory; }
    std::string file(const std::string& name) const { return directory + "/" + name; }
    std::vector<std::string> entries() const; // sorted names

private:
    std::string directory;
};

std::string readFile(const std::string& path);
// Names in the directory that look like korvane-sim's temporary files.
std::vector<std::string> temporaryFiles(const TemporaryDirectory& directory);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// The project's example files.
std::string examplePath(const std::string& name);
std::string libraryPath();

} // namespace simtest

#endif
