#ifndef KORVANE_SIM_TEST_OPTIONS_H
#define KORVANE_SIM_TEST_OPTIONS_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "simulator/model/Tolerance.h"

namespace korvanesim {

// What korvane-sim test was asked to do.
struct TestOptions {
    std::vector<std::string> paths; // scenario files, or folders to search
    boost::optional<std::string> library; // absent: libKorvane.so beside the executable
    unsigned jobs = 0; // 0: one per core
    boost::optional<std::string> junit; // the JUnit XML report
    boost::optional<std::string> html; // a folder for the report's page
    boost::optional<std::string> against; // the old plug-in each scenario is compared with
    Tolerance tolerance; // around a reference trace or the --against run
    bool bless = false; // record each scenario's trace as its reference
    boost::optional<std::string> shard; // "K/N"; absent: KORVANE_SHARD, else the whole set
    double timeoutSeconds = DEFAULT_TIMEOUT_SECONDS; // wall-clock time a scenario may take; 0: no limit

    // A year of one-second cycles of the real mapper takes far less, even
    // under an emulator of another instruction set.
    static constexpr double DEFAULT_TIMEOUT_SECONDS = 3600;
};

} // namespace korvanesim

#endif
