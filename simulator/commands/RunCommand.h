#ifndef KORVANE_SIM_RUN_COMMAND_H
#define KORVANE_SIM_RUN_COMMAND_H

#include "simulator/report/Summary.h"

namespace korvanekit {
class PluginLibrary;
}

namespace korvanesim {

struct Options;

// korvane-sim (run): one scenario against its configuration, the trace and
// the plot written, the summary shown. Returns the exit status: 0, or 1 when
// an expectation failed; refusals are thrown.
int runScenario(const Options& options);

// The plug-in as the summary names it.
LibraryFacts libraryFacts(const korvanekit::PluginLibrary& library);

} // namespace korvanesim

#endif
