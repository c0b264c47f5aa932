#ifndef KORVANE_SIM_TEST_COMMAND_H
#define KORVANE_SIM_TEST_COMMAND_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace korvanesim {

struct TestOptions {
    std::vector<std::string> paths; // scenario files, or folders to search
    boost::optional<std::string> library; // absent: libKorvane.so beside the executable
    unsigned jobs = 0; // 0: one per core
    boost::optional<std::string> junit; // the JUnit XML report
};

// korvane-sim test: runs every scenario given or found (files ending in
// "scenario.json" under the folders), each on its own host, and reports each
// as a test case whose assertions are its expectations. Returns the exit
// status: 0 when all pass, 1 when any fails, 2 when any file is bad.
int runTests(const TestOptions& options);

// The scenario files the paths name, folders searched in name order.
std::vector<std::string> findScenarios(const std::vector<std::string>& paths);

} // namespace korvanesim

#endif
