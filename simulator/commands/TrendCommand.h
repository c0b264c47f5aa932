#ifndef KORVANE_SIM_TREND_COMMAND_H
#define KORVANE_SIM_TREND_COMMAND_H

#include <string>

#include <boost/optional.hpp>

namespace korvanesim {

struct Options;

// korvane-sim trend: what a recording holds, before anyone writes a scenario
// for it, or as a scenario's "trend" would replay it. Without a scenario the
// file's form is guessed (the known exports, then the canonical form);
// with one, its settings and mappings read the file and every refusal the
// replay would give is listed, located. refused is set when the file cannot
// be replayed so.
std::string describeTrend(const std::string& file, const boost::optional<std::string>& scenario, bool& refused);

// korvane-sim trend on the command line's file and scenario; the report goes
// to standard output. Returns the exit status: 0, or 2 when refused.
int runTrend(const Options& options);

} // namespace korvanesim

#endif
