#ifndef KORVANE_SIM_TEST_COMMAND_H
#define KORVANE_SIM_TEST_COMMAND_H

#include "simulator/commands/TestOptions.h"

namespace korvanesim {

// korvane-sim test: runs every scenario given or found (files ending in
// "scenario.json" under the folders), each on its own host, and reports each
// as a test case whose assertions are its expectations. Returns the exit
// status: 0 when all pass, 1 when any fails, 2 when any file is bad.
int runTests(const TestOptions& options);

} // namespace korvanesim

#endif
