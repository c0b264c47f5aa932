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
    std::vector<std::string> failures; // one line per failed expectation
    std::string error; // not empty: the scenario could not be run (bad input)
    std::string systemOut; // the run's summary
};

// The cases form one test suite per classname, in the order first seen.
std::string formatJunit(const std::string& reportName, double seconds,
                        const std::vector<JunitTestCase>& cases);

} // namespace korvanesim

#endif
