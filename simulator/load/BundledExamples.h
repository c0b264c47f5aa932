#ifndef KORVANE_SIM_BUNDLED_EXAMPLES_H
#define KORVANE_SIM_BUNDLED_EXAMPLES_H

namespace korvanesim {

// The default configuration and scenario, compiled in from examples/ so that
// korvane-sim without arguments works wherever the executable is.
extern const char* const BUNDLED_CONFIG_NAME;
extern const char* const BUNDLED_CONFIG_TEXT;
extern const char* const BUNDLED_SCENARIO_NAME;
extern const char* const BUNDLED_SCENARIO_TEXT;

} // namespace korvanesim

#endif
