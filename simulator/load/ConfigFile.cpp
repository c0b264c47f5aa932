/*
 * Picks the configuration's source, a file or the compiled-in text, and hands either to the same
 * loader.
 */
#include "simulator/load/ConfigFile.h"

#include "simulator/load/BundledExamples.h"
#include "simulator/load/JsonDocument.h"

namespace korvanesim {

LoadedConfig loadConfigFrom(const boost::optional<std::string>& path) {
    JsonDocument document =
        path ? JsonDocument::fromFile(*path) : JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
    return loadConfig(document);
}

} // namespace korvanesim
