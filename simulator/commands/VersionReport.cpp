/*
 * Builds the version text, turning a library that cannot be loaded or asked into a line of the
 * report instead of an exception for the caller.
 */
#include "simulator/commands/VersionReport.h"

#include <exception>

#include "simulator/run/PluginLibrary.h"

namespace korvanesim {

std::string formatVersionReport(const boost::optional<std::string>& libraryPath) {
    std::string report = std::string("korvane-sim ") + KORVANE_SIM_VERSION + "\n";
    try {
        PluginLibrary library =
            libraryPath ? PluginLibrary::open(*libraryPath) : PluginLibrary::openDefault();
        // The whole line is built before it is appended, so a call that throws leaves no half
        // line.
        report += "library " + library.path() + ": Korvane " + library.factory()->getVersion() + ", zobase " +
                  library.zobaseVersion() + "\n";
    } catch (const std::exception& error) {
        report += std::string("library not loaded: ") + error.what() + "\n";
    }
    return report;
}

} // namespace korvanesim
