#ifndef KORVANE_KIT_CONFIG_LOADER_H
#define KORVANE_KIT_CONFIG_LOADER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>

#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace korvanekit {

class JsonDocument;
class JsonNode;

// The min and max a description declares, in its type's alternative.
struct DeclaredLimits {
    zobase::OptionalVariantValue min;
    zobase::OptionalVariantValue max;
};

// What a file says of each host-wide variable name: its declared type, the
// JSON pointer of its description and the min and max it declares. A file of
// 100,000 instances describes 1.4 million names: they and their places are
// kept in one text and found through open slots, with no allocation a name.
class Descriptions {
public:
    struct Entry {
        std::size_t textFrom; // the name, then its place
        std::uint32_t nameBytes;
        std::uint32_t placeBytes;
        zobase::Type type;
        std::uint32_t limits; // index into the declared limits, or NO_LIMITS
    };
    static constexpr std::uint32_t NO_LIMITS = 0xffffffffu;

    // Adds name, described at place; false (and nothing added) when the name
    // is described already.
    bool add(const std::string& name, const std::string& place, zobase::Type type, const DeclaredLimits* limits);
    // Asks the caches ahead for the slot where name is looked for: the
    // table of a fleet is tens of megabytes, and its every probe a miss.
    void prefetch(const std::string& name) const;
    // Null for a name not described.
    const Entry* find(const std::string& name) const;
    std::string place(const Entry& entry) const { return text.substr(entry.textFrom + entry.nameBytes, entry.placeBytes); }
    // Null when the description declares neither a min nor a max.
    const DeclaredLimits* limits(const Entry& entry) const {
        return entry.limits == NO_LIMITS ? nullptr : &declared[entry.limits];
    }
    // Every name, in the order described.
    std::vector<std::string> names() const;
    std::size_t size() const { return entries.size(); }
    // Gives the memory back.
    void clear();

private:
    std::size_t slotOf(std::string_view name, std::size_t hash) const;
    std::string text;
    std::vector<Entry> entries;
    // 0 when empty, else an entry's index + 1 in the low half and the high
    // half of its name's hash above it: a probe past another name then
    // mostly reads the slot alone, not that name's entry and text.
    std::vector<std::uint64_t> slots;
    std::vector<DeclaredLimits> declared;
};

// A variable the host owns before any logic exists (a sensor, a bus point):
// the target of imports, remotes and import references.
// Its description's place is the descriptions' (LoadedConfig::describedAt).
struct HostVariableEntry {
    zobase::VariableInfo info;
};

// A configuration file turned into the records the library reads, plus what
// the simulator needs to check a scenario against it.
struct LoadedConfig {
    std::string fileName;
    zobase::zologic::LogicConfig logic;
    std::vector<HostVariableEntry> hostVariables;
    // Every host-wide variable name that will exist once the logics are
    // built, with its declared type, the place of its description and its limits.
    Descriptions descriptions;

    // The declared type of a described name; null for any other.
    const zobase::Type* typeOf(const std::string& name) const;
    // The same for a name known to be described (std::out_of_range if not).
    zobase::Type typeAt(const std::string& name) const;
    // The min and max name's description declares; null if it declares neither.
    const DeclaredLimits* limitsOf(const std::string& name) const;
    // The JSON pointer of name's description (std::out_of_range if none).
    std::string describedAt(const std::string& name) const;
    // Drops the types, places and limits once nothing checks against them.
    void forgetDescriptions();

    // Host-wide name bound under a declaration key of an instance, in the
    // order the library binds (the last pass that declares the key wins).
    boost::optional<std::string> boundName(std::size_t instanceIndex, const std::string& key) const;
    // Index of the instance with that name.
    boost::optional<std::size_t> instanceIndex(const std::string& name) const;
};

// Throws InputError naming the file and the JSON pointer of the offending element.
LoadedConfig loadConfig(const JsonDocument& document);
// The same from the file's text, read as it is parsed: no document of the
// whole file is built. Gives the same records and the same refusals.
LoadedConfig loadConfig(const std::string& displayName, const std::string& text);

// The integer types, the ones a trace can record.
bool isDigitType(zobase::Type type);

// A value the simulator itself gives the variable `name` of `type` (a default,
// a limit, an event's or a forced value), as the variable's alternative. A
// number must be exactly a value of the type: the library's own conversion
// would wrap it or ignore what follows the digits.
zobase::Variant readTypedValue(const JsonNode& node, zobase::Type type, const std::string& name);

// Refuses a value below the min or above the max the variable's description declares.
void checkDeclaredLimits(const JsonNode& node, const LoadedConfig& config, const std::string& name,
                         const zobase::Variant& value);

} // namespace korvanekit

#endif
