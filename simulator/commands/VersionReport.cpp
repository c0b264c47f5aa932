/*
 * Builds a two-line version text whose first line is finished before the plug-in library is
 * touched, so a library that cannot be loaded still leaves a usable report.
 */
#include "simulator/commands/VersionReport.h"

#include <exception>

#include "hostkit/BuildIdentity.h"
#include "hostkit/PluginLibrary.h"

namespace korvanesim {

std::string formatVersionReport(const boost::optional<std::string>& libraryPath) {
    std::string report = std::string("korvane-sim ") + KORVANE_SIM_VERSION + " (" +
                         korvanekit::buildText(korvanekit::programBuildIdentity()) + ")\n";
    // versionText is called inside the try too, so its failure also becomes text.
    try {
        korvanekit::PluginLibrary library =
            libraryPath ? korvanekit::PluginLibrary::open(*libraryPath) : korvanekit::PluginLibrary::openDefault();
        report += "library " + library.path() + ": " + library.versionText() + "\n";
    } catch (const std::exception& error) {
        report += std::string("library not loaded: ") + error.what() + "\n";
    }
    return report;
}

} // namespace korvanesim
