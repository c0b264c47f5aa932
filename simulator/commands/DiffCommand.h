#ifndef KORVANE_SIM_COMMANDS_DIFF_COMMAND_H
#define KORVANE_SIM_COMMANDS_DIFF_COMMAND_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "simulator/model/Tolerance.h"

namespace korvanesim {

struct Options;

// What korvane-sim diff was asked to do, beside the run's --library,
// --config, --scenario, --plot and --quiet.
struct DiffOptions {
    boost::optional<std::string> against; // the old plug-in
    boost::optional<std::string> againstConfig; // its configuration, when it differs
    boost::optional<std::string> reference; // a stored trace instead of a second plug-in
    Tolerance tolerance; // --tolerance, --time-tolerance
    boost::optional<std::string> html; // a folder for the page and its full data
};

// Reads one --tolerance: a number (absolute, in the variable's unit) or a
// percentage ("1%", of the reference's magnitude). False with why.
bool readTolerance(const std::string& text, Tolerance& tolerance, std::string& why);

// The tolerance of each recorded variable: the scenario's per variable
// over the command line's.
struct Scenario;
std::vector<Tolerance> tolerancesOf(const Scenario& scenario, const Tolerance& base);

// korvane-sim diff: one scenario on two plug-ins, each on a host of its own,
// or on one plug-in against a stored trace; every recorded variable compared
// cycle by cycle. Returns 0 when every variable is within its tolerance, 1
// when any is not; refusals are thrown.
int runDiff(const Options& options);

} // namespace korvanesim

#endif
