#ifndef KORVANE_SIM_COMMANDS_REPORT_COMMAND_H
#define KORVANE_SIM_COMMANDS_REPORT_COMMAND_H

#include <string>
#include <vector>

namespace korvanesim {

// korvane-sim report merge: the JUnit reports of a sharded run's machines
// as the one report a single run would have written (its times aside: the
// root's is the sum of its cases'), the cases in the order of their paths.
// A scenario in two reports ran twice: that is bad input (2), as is a file
// that is not such a report. Prints one line of what the report holds.
int runReportMerge(const std::vector<std::string>& inputs, const std::string& output);

} // namespace korvanesim

#endif
