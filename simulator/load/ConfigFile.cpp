#include "simulator/load/ConfigFile.h"

#include "simulator/load/BundledExamples.h"
#include "hostkit/JsonDocument.h"

namespace korvanesim {

korvanekit::LoadedConfig loadConfigFrom(const boost::optional<std::string>& path) {
    korvanekit::JsonDocument document =
        path ? korvanekit::JsonDocument::fromFile(*path) : korvanekit::JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
    return korvanekit::loadConfig(document);
}

} // namespace korvanesim
