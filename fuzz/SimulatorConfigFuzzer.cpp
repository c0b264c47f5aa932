// The simulator's configuration loader on arbitrary file contents: it either
// builds the records or refuses with an InputError naming the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/InputError.h"

namespace {

const char* const FILE_NAME = "fuzz-config.json";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const korvanekit::JsonDocument document(FILE_NAME, text);
        const korvanekit::LoadedConfig config = korvanekit::loadConfig(document);
        FUZZ_CHECK(config.fileName == FILE_NAME, config.fileName);
        // Every variable the logics will see has a type and a place in the file.
        for (const std::string& name : config.descriptions.names()) {
            FUZZ_CHECK(config.describedAt(name).compare(0, 1, "/") == 0, name);
        }
        for (const korvanekit::HostVariableEntry& host : config.hostVariables) {
            FUZZ_CHECK(config.typeOf(host.info.name) != nullptr, host.info.name);
        }
        for (std::size_t index = 0; index < config.logic.instances.size(); ++index) {
            const std::string& name = config.logic.instances[index].name;
            FUZZ_CHECK(!name.empty(), "an instance without a name");
            FUZZ_CHECK(config.instanceIndex(name) == index, name);
            for (const auto& declaration : config.logic.instances[index].section.variables) {
                const boost::optional<std::string> bound = config.boundName(index, declaration.first);
                FUZZ_CHECK(bound && config.typeOf(*bound) != nullptr, declaration.first);
            }
        }
    } catch (const korvanekit::InputError& error) {
        FUZZ_CHECK(korvanefuzz::startsWith(error.what(), FILE_NAME), error.what());
    }
    return 0;
}
