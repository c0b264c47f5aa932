#ifndef KORVANE_SIM_CONFIG_FILE_H
#define KORVANE_SIM_CONFIG_FILE_H

#include <string>

#include <boost/optional.hpp>

#include "hostkit/ConfigLoader.h"

namespace korvanesim {

// The configuration file at path, or the bundled default without one. The
// document goes once its records are built: a fleet's parsed JSON would
// otherwise stay for the whole run.
korvanekit::LoadedConfig loadConfigFrom(const boost::optional<std::string>& path);

} // namespace korvanesim

#endif
