#include "simulator/commands/VersionReport.h"

#include <exception>

#include "hostkit/PluginLibrary.h"

namespace korvanesim {

std::string formatVersionReport(const boost::optional<std::string>& libraryPath) {
    std::string report = std::string("korvane-sim ") + KORVANE_SIM_VERSION + "\n";
    try {
        korvanekit::PluginLibrary library =
            libraryPath ? korvanekit::PluginLibrary::open(*libraryPath) : korvanekit::PluginLibrary::openDefault();
        report += "library " + library.path() + ": Korvane " + library.factory()->getVersion() + ", zobase " +
                  library.zobaseVersion() + "\n";
    } catch (const std::exception& error) {
        report += std::string("library not loaded: ") + error.what() + "\n";
    }
    return report;
}

} // namespace korvanesim
