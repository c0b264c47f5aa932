#ifndef KORVANE_SIM_CONFIG_FILE_H
#define KORVANE_SIM_CONFIG_FILE_H

#include <string>

#include <boost/optional.hpp>

#include "hostkit/ConfigLoader.h"

namespace korvanesim {

// The configuration file at path, or the bundled default without one, read
// as it is parsed: a fleet's file is never held as one parsed document.
korvanekit::LoadedConfig loadConfigFrom(const boost::optional<std::string>& path);

} // namespace korvanesim

#endif
