#ifndef KORVANE_SIM_VERSION_REPORT_H
#define KORVANE_SIM_VERSION_REPORT_H

#include <string>

#include <boost/optional.hpp>

namespace korvanesim {

// korvane-sim's own version, then the plug-in's: the library named (or the
// default one) is loaded to ask it; when it cannot be, the line says why.
std::string formatVersionReport(const boost::optional<std::string>& libraryPath);

} // namespace korvanesim

#endif
