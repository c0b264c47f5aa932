/*
 * Lets a configuration through when the library's factory accepts its header, and otherwise throws
 * an InputError listing the likely reasons. The factory is asked first and its yes is final; the
 * separate checks run only to explain a no. Each call into the library goes through a wrapper that
 * turns whatever it throws into an InputError naming the file and the call.
 */
#include "hostkit/SupportCheck.h"

#include <vector>

#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/ThrownText.h"
#include "zobase/src/zologic/LogicFactory.h"
#include "zologics/Korvane/MapperContract.h"

namespace korvanekit {

using zobase::zologic::LogicConfig;

using zobase::zologic::versionPrefix;

const char* const EXPECTED_LOGIC_TYPE = korvane::mapper::TYPE;

namespace {

// What the library throws here is its failure, like a refusal: exit 2.
template <typename Call> auto askLibrary(const LoadedConfig& config, const char* name, Call call) {
    try {
        return call();
    } catch (...) {
        // thrownText rethrows the current exception to read it, so it must be called inside this
        // handler.
        throw InputError(config.fileName + ": the library failed in " + name + ": " + thrownText(name));
    }
}

} // namespace

void requireSupported(const zobase::zologic::ILogicFactory& factory, const LoadedConfig& config) {
    auto isSupported = [&](const LogicConfig& logic) {
        return askLibrary(config, "isSupported", [&] { return factory.isSupported(logic); });
    };
    if (isSupported(config.logic)) {
        return;
    }
    // The factory answers only yes or no; the reason is found by checking each
    // rule on its own, and the qualifier rule by asking the factory about a
    // header that passes the other two.
    const LogicConfig::HeaderInfo& header = config.logic.header;
    std::string libraryVersion = askLibrary(config, "getVersion", [&] { return factory.getVersion(); });
    std::vector<std::string> reasons;
    // Reasons are collected rather than thrown one by one, so the user sees every failed rule at
    // once.
    if (header.typeName != EXPECTED_LOGIC_TYPE) {
        reasons.push_back("/header/type: the type \"" + header.typeName + "\" is not \"" +
                          EXPECTED_LOGIC_TYPE + "\" (the match is exact, letter case included)");
    }
    boost::optional<std::string> libraryPrefix = versionPrefix(libraryVersion);
    boost::optional<std::string> configPrefix = versionPrefix(header.version);
    // Without a prefix there is nothing to compare, so this case is reported apart from a
    // mismatch.
    if (!configPrefix) {
        reasons.push_back("/header/version: the version \"" + header.version +
                          "\" has no version prefix (the text before its last '.'); the library is " +
                          libraryVersion);
    } else if (!libraryPrefix || *configPrefix != *libraryPrefix) {
        reasons.push_back("/header/version: the version prefix \"" + *configPrefix +
                          "\" differs from the library's \"" + libraryPrefix.value_or("") +
                          "\" (library version " + libraryVersion +
                          "; only the part after the last '.' may differ)");
    }
    // The probe keeps the header's qualifier but takes the expected type and the library's own
    // version, so a wrong type or version in the file cannot be mistaken for a qualifier problem.
    LogicConfig probe;
    probe.header = header;
    probe.header.typeName = EXPECTED_LOGIC_TYPE;
    probe.header.version = libraryVersion;
    if (!isSupported(probe)) {
        if (header.qualifier) {
            reasons.push_back("/header/qualifier: the library accepts no qualifier, and this header has \"" +
                              *header.qualifier + "\" (remove the key)");
        } else {
            reasons.push_back("/header/qualifier: the library requires a non-empty qualifier");
        }
    }
    // Guarantees at least one entry, which the reasons[0] below relies on.
    if (reasons.empty()) {
        reasons.push_back("/header: the library refuses this header for a reason korvane-sim cannot tell");
    }
    std::string message = config.fileName + ": the library refuses this configuration: " + reasons[0];
    for (std::size_t i = 1; i < reasons.size(); ++i) {
        message += "; and " + reasons[i];
    }
    throw InputError(message);
}

} // namespace korvanekit
