#ifndef KORVANE_SIM_CHECK_COMMAND_H
#define KORVANE_SIM_CHECK_COMMAND_H

#include <string>

namespace korvanekit {
class PluginLibrary;
struct LoadedConfig;
}

namespace korvanesim {

struct Options;

// korvane-sim check: builds the host for the configuration, has the library
// create every instance, and tells what a person checks before deploying:
// per instance each declaration key with its host variable, type, start value
// and import and export partners, the mapper's settings (and the defaults it
// falls back to) and the alerts. The logics are destroyed before it returns.
// A refusal is the InputError a run would give.
std::string checkConfiguration(const korvanekit::PluginLibrary& library, const korvanekit::LoadedConfig& config);

// korvane-sim check on the command line's configuration and library; the
// report goes to standard output. Returns the exit status.
int runCheck(const Options& options);

} // namespace korvanesim

#endif
