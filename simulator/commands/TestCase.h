#ifndef KORVANE_SIM_TEST_CASE_H
#define KORVANE_SIM_TEST_CASE_H

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/model/Tolerance.h"

namespace korvanekit {
class PluginLibrary;
}

namespace korvanesim {

// The verdict on one scenario of korvane-sim test.
struct CaseResult {
    std::string path;
    double seconds = 0;
    std::size_t expectations = 0;
    std::size_t compared = 0; // recorded variables held to a reference (a stored trace or --against)
    std::size_t diverging = 0; // of those, the ones outside their tolerance, last in failures
    std::vector<std::string> failures;
    std::string error; // not empty: the scenario could not be run
    std::string summary;
    std::vector<std::string> notes; // what blessing created or changed
    std::vector<std::string> figures; // inline SVG for the page, when asked for
    std::string dataFile; // beside the page: every cycle the figures thin
};

// How each scenario is run beside its expectations.
struct CaseOptions {
    const korvanekit::PluginLibrary* against = nullptr; // compared with this plug-in, in lockstep
    Tolerance tolerance; // around the reference: the --against run or the stored trace
    bool bless = false; // record the trace as the scenario's reference
    std::string figuresDir; // not empty: draw the page's figures, their full data in this folder
    std::string dataFile; // there, this case's (caseDataFile)
};

// The name of the index-th scenario's full data beside the page: "3-day-scenario.csv".
std::string caseDataFile(std::size_t index, const std::string& path);

// One scenario on a host of its own, from its files to its verdict; a
// refusal or a library's failure becomes the result's error. A divergence
// from the reference (the --against run, else the scenario's stored trace
// when there is one) beyond the tolerance is a failure, as an expectation's.
CaseResult runTestCase(const std::string& path, const korvanekit::PluginLibrary& library, const CaseOptions& options);

} // namespace korvanesim

#endif
