#ifndef KORVANE_SIM_TEST_OPTIONS_H
#define KORVANE_SIM_TEST_OPTIONS_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace korvanesim {

// What korvane-sim test was asked to do.
struct TestOptions {
    std::vector<std::string> paths; // scenario files, or folders to search
    boost::optional<std::string> library; // absent: libKorvane.so beside the executable
    unsigned jobs = 0; // 0: one per core
    boost::optional<std::string> junit; // the JUnit XML report
};

} // namespace korvanesim

#endif
