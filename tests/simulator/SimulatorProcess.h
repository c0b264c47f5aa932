#ifndef KORVANE_TESTS_SIMULATOR_PROCESS_H
#define KORVANE_TESTS_SIMULATOR_PROCESS_H

#include <string>
#include <vector>

namespace simtest {

struct ProcessResult {
    int exitStatus = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs the built korvane-sim with the arguments, in workingDirectory.
ProcessResult runSimulator(const std::vector<std::string>& arguments,
                           const std::string& workingDirectory = ".");

// A fresh directory under the system's temporary directory, removed with its content.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return directory; }
    std::string file(const std::string& name) const { return directory + "/" + name; }
    std::vector<std::string> entries() const;  // sorted names

private:
    std::string directory;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// The project's example files.
std::string examplePath(const std::string& name);
std::string libraryPath();

} // namespace simtest

#endif
