#ifndef KORVANE_SIM_TEST_CASE_H
#define KORVANE_SIM_TEST_CASE_H

#include <cstddef>
#include <string>
#include <vector>

namespace korvanesim {

class PluginLibrary;

// The verdict on one scenario of korvane-sim test.
struct CaseResult {
    std::string path;
    double seconds = 0;
    std::size_t expectations = 0;
    std::vector<std::string> failures;
    std::string error; // not empty: the scenario could not be run
    std::string summary;
};

// One scenario on a host of its own, from its files to its verdict; a
// refusal or a library's failure becomes the result's error.
CaseResult runTestCase(const std::string& path, const PluginLibrary& library);

} // namespace korvanesim

#endif
