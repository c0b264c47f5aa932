/*
 * Picks where the configuration text comes from, and passes the file's path or the bundled name
 * along with it to loadConfig.
 */
#include "simulator/load/ConfigFile.h"

#include "simulator/load/BundledExamples.h"
#include "hostkit/JsonDocument.h"

namespace korvanesim {

korvanekit::LoadedConfig loadConfigFrom(const boost::optional<std::string>& path) {
    if (!path) {
        return korvanekit::loadConfig(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
    }
    return korvanekit::loadConfig(*path, korvanekit::JsonDocument::readFile(*path));
}

} // namespace korvanesim
