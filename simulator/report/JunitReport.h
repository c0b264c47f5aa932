#ifndef KORVANE_SIM_JUNIT_REPORT_H
#define KORVANE_SIM_JUNIT_REPORT_H

#include <string>
#include <vector>

namespace korvanesim {

// One scenario as a JUnit test case; each expectation is an assertion.
struct JunitTestCase {
    std::string classname; // the folder of the scenario file
    std::string name; // the scenario file name without ".json"
    double seconds = 0;
    std::size_t assertions = 0;
    std::vector<std::string> failures; // one line per failed expectation or diverging variable
    std::string failureCounts; // "1 of 4 expectations failed", as the terminal says it
    std::string error; // not empty: the scenario could not be run (bad input)
    std::string systemOut; // the run's summary
};

// The cases form one test suite per classname, in the order first seen. The
// root's time is the run's, or the sum of its suites' when that is more (the
// cases ran side by side): a reader adding up the suites finds them covered.
std::string formatJunit(const std::string& reportName, double seconds,
                        const std::vector<JunitTestCase>& cases);

} // namespace korvanesim

#endif
