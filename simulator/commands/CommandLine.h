#ifndef KORVANE_SIM_COMMAND_LINE_H
#define KORVANE_SIM_COMMAND_LINE_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "simulator/commands/DiffCommand.h"
#include "simulator/commands/TestOptions.h"

namespace korvanesim {

struct Options {
    enum Command { RUN, TEST, CHECK, DIFF, REPORT_MERGE, TREND };
    Command command = RUN;
    TestOptions test; // korvane-sim test
    DiffOptions diff; // korvane-sim diff, beside config, scenario, library, plot and quiet
    boost::optional<std::string> config; // absent: the bundled default configuration
    boost::optional<std::string> scenario; // absent: the bundled default scenario
    boost::optional<std::string> library; // absent: libKorvane.so beside the executable
    boost::optional<std::string> csv; // "-" for standard output
    boost::optional<std::string> plot;
    long long everyMs = 0; // 0: a CSV row for every cycle
    bool quiet = false;
    bool version = false; // report the versions and stop
    std::vector<std::string> mergeInputs; // korvane-sim report merge: the shards' JUnit files
    std::string mergeOutput; // and the one they make
    std::string trendFile; // korvane-sim trend, with scenario when given
};

// Parses the command line. Returns false with exitCode set when the program
// should stop at once (after --help, 0; after a usage error, 2, with the
// message already printed).
bool parseCommandLine(int argc, char** argv, Options& options, int& exitCode);

} // namespace korvanesim

#endif
