#include "hostkit/ConfigLoader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <set>
#include <utility>

#include "hostkit/JsonDocument.h"
#include "hostkit/NumberText.h"
#include "hostkit/InputError.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/Type.h"

namespace korvanekit {

using zobase::zologic::LogicConfig;

namespace {

const char* const KEY_VARIABLES = "variables";
const char* const KEY_REMOTE_VARIABLES = "remoteVariables";
const char* const KEY_IMPORT_VARIABLES = "importVariables";
const char* const KEY_VARIABLE_GROUPS = "variableGroups";
const char* const KEY_REMOTE_VARIABLE_GROUPS = "remoteVariableGroups";
const char* const KEY_IMPORT_VARIABLE_GROUPS = "importVariableGroups";

// A name is written on one line wherever it goes (a CSV header, a log line,
// a summary): one with a line end in it would give a trace korvane-sim
// cannot read back. It is refused at node's "name", whose node (and its
// pointer) is made only for the refusal.
void refuseLineEnd(const JsonNode& node, const std::string& name, const char* what) {
    if (name.find_first_of("\r\n") == std::string::npos) {
        return;
    }
    const JsonNode at = node.child("name");
    std::string shown;
    for (char c : name) {
        shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    at.fail(std::string("the ") + what + " name \"" + shown + "\" holds a line end; a name stands on one line");
}

// The fields of a description, in the order of the keys a host variable and
// a declaration allow: the values under them come from the one pass that
// checks the keys.
enum DescriptionField {
    NAME, TYPE, READABLE, WRITABLE, EXTERNAL_READABLE, EXTERNAL_WRITABLE, DEFAULT, MIN, MAX, EXTRA_TEXT,
    EXTRA_FLAG, INFO_FLAGS, IMPORT, REMOTE, EXTRA, DECLARATION_FIELDS
};
typedef const nlohmann::json* FoundFields[DECLARATION_FIELDS];

// A name used by an import, remote or reference, kept to be checked once
// every description in the file is known.
struct NameUse {
    std::string name;
    std::string path;
    const char* what;
};

// The library's own reading of a type name builds a string stream each time;
// a name written exactly as the library writes it is looked up instead, and
// anything else goes to the library as before.
zobase::Type typeNamed(const std::string& text) {
    static const std::unordered_map<std::string, zobase::Type> exact = [] {
        std::unordered_map<std::string, zobase::Type> names;
        for (int t = zobase::T_INT; t <= zobase::T_UNKNOWN; ++t) {
            names.emplace(zobase::getTypeAsString(static_cast<zobase::Type>(t)),
                          static_cast<zobase::Type>(t));
        }
        return names;
    }();
    const auto found = exact.find(text);
    return found != exact.end() ? found->second : zobase::getTypeFromString(text);
}

class Loader {
public:
    explicit Loader(const std::string& fileName) { result.fileName = fileName; }

    // The whole file, or what is left of it once a reader took the elements
    // of hostVariables and instances (their arrays then empty).
    LoadedConfig load(const JsonNode& root) {
        root.expectObject({"$schema", "header", "hostVariables", "global", "instances"});
        // Editors read "$schema" to check the file; the simulator only wants it a text.
        root.optionalString("$schema", "");
        readHeader(root.child("header"));
        if (root.has("hostVariables")) {
            JsonNode list = root.child("hostVariables");
            list.expectArray();
            for (std::size_t i = 0; i < list.size(); ++i) {
                readHostVariable(list.element(i));
            }
        }
        if (root.has("global")) {
            readSection(root.child("global"), result.logic.section, false);
        }
        result.logic.section.origin = result.fileName + " /global";
        JsonNode instances = root.child("instances");
        instances.expectArray();
        for (std::size_t i = 0; i < instances.size(); ++i) {
            readInstance(instances.element(i));
        }
        // The host variables' list is left with the room its growth set
        // aside: a fleet's is mapped apart and never touched, so it costs no
        // memory, where a copy to its size touched and copied it all again.
        for (const NameUse& use : uses) {
            if (result.descriptions.find(use.name) == nullptr) {
                throw InputError(result.fileName + ": " + use.path + ": the " + use.what + " \"" + use.name +
                                 "\" names no variable described in this file (describe it under "
                                 "hostVariables or declare it in a section)");
            }
        }
        return std::move(result);
    }

    void readHostVariable(const JsonNode& node) {
        FoundFields found = {};
        node.expectObject({"name", "type", "readable", "writable", "externalReadable", "externalWritable",
                           "default", "min", "max", "extraText", "extraFlag", "infoFlags"},
                          found);
        zobase::VariableInfo info = readDescription(node, found);
        result.hostVariables.push_back(HostVariableEntry{std::move(info)});
    }

    void readInstance(const JsonNode& node) {
        LogicConfig::InstanceDefinition instance;
        instance.name = node.child("name").asString();
        if (instance.name.empty()) {
            node.child("name").fail("the instance name is empty");
        }
        refuseLineEnd(node, instance.name, "instance");
        auto known = instanceAt.emplace(instance.name, node.path());
        if (!known.second) {
            node.child("name").fail("the instance \"" + instance.name + "\" is named twice (first at " +
                                    known.first->second + ")");
        }
        readSection(node, instance.section, true);
        instance.section.origin = result.fileName + " " + node.path();
        result.logic.instances.push_back(std::move(instance));
    }

private:
    void readHeader(const JsonNode& node) {
        node.expectObject({"type", "qualifier", "description", "logicName", "version"});
        LogicConfig::HeaderInfo& header = result.logic.header;
        header.typeName = node.child("type").asString();
        if (node.has("qualifier")) {
            header.qualifier = node.child("qualifier").asString();
        }
        header.description = node.optionalString("description", "");
        header.logicName = node.child("logicName").asString();
        header.version = node.child("version").asString();
    }

    // The optional texts are converted one by one before makeVariableInfo so a
    // failure can point at the field; the texts are the library's own.
    // found: the values under the node's keys (a fleet's descriptions are
    // millions, and each field is looked for once); what is read from them,
    // and in what order, is as with the node's own lookups.
    zobase::VariableInfo readDescription(const JsonNode& node, const FoundFields& found) {
        const auto string = [&](int field, const char* key) {
            return found[field] != nullptr && found[field]->is_string() ? found[field]->get<std::string>()
                                                                        : node.child(key).asString();
        };
        const auto optionalString = [&](int field, const char* key, const char* fallback) {
            return found[field] == nullptr ? std::string(fallback) : string(field, key);
        };
        const auto optionalBool = [&](int field, const char* key, bool fallback) {
            return found[field] == nullptr      ? fallback
                   : found[field]->is_boolean() ? found[field]->get<bool>()
                                                : node.child(key).asBool();
        };
        std::string name = string(NAME, "name");
        result.descriptions.prefetch(name);
        if (name.empty()) {
            node.child("name").fail("the variable name is empty");
        }
        refuseLineEnd(node, name, "variable");
        std::string typeName = string(TYPE, "type");
        zobase::Type type;
        try {
            type = typeNamed(typeName);
        } catch (const std::exception&) {
            std::string names;
            for (int t = zobase::T_INT; t <= zobase::T_UNKNOWN; ++t) {
                names += (names.empty() ? "" : ", ") + zobase::getTypeAsString(static_cast<zobase::Type>(t));
            }
            node.child("type").fail("unknown type name \"" + typeName + "\" (the types are " + names + ")");
        }
        zobase::OptionalStringValue texts[3];
        zobase::OptionalVariantValue values[3];
        const char* const fields[3] = {"min", "max", "default"};
        const DescriptionField fieldAt[3] = {MIN, MAX, DEFAULT};
        for (int i = 0; i < 3; ++i) {
            if (found[fieldAt[i]] != nullptr) {
                JsonNode field = node.child(fields[i]);
                values[i] = readTypedValue(field, type, name);
                texts[i] = field.asText();
            }
        }
        if (values[2] && isDigitType(type)) {
            for (int i = 0; i < 2; ++i) {
                if (values[i] && compareDigits(type, *values[2], *values[i]) == (i == 0 ? -1 : 1)) {
                    node.child("default").fail("the default " + zobase::getVariantAsString(type, *values[2]) +
                                               " is " + (i == 0 ? "below the min " : "above the max ") +
                                               zobase::getVariantAsString(type, *values[i]) +
                                               " of this description");
                }
            }
        }
        long long infoFlags = found[INFO_FLAGS] != nullptr ? node.child("infoFlags").asInteger() : 0;
        if (infoFlags < 0 || infoFlags > 0xffffffffLL) {
            node.child("infoFlags").fail("infoFlags must be from 0 to 4294967295");
        }
        try {
            // makeVariableInfo's steps with the type already read: the
            // library's reading of a type name builds a string stream, and a
            // fleet has over a million descriptions.
            zobase::OptionalVariantValue converted[3];
            for (int i = 0; i < 3; ++i) {
                if (texts[i]) {
                    converted[i] = zobase::getVariantFromString(type, texts[i]);
                }
            }
            // Read one by one, in the order they are listed: as a
            // constructor's arguments their order is the compiler's, and a
            // file with two wrong fields was refused at one on x86 and at the
            // other on ARM.
            const bool readable = optionalBool(READABLE, "readable", true);
            const bool writable = optionalBool(WRITABLE, "writable", true);
            const bool externalReadable = optionalBool(EXTERNAL_READABLE, "externalReadable", false);
            const bool externalWritable = optionalBool(EXTERNAL_WRITABLE, "externalWritable", false);
            std::string extraText = optionalString(EXTRA_TEXT, "extraText", "");
            const bool extraFlag = optionalBool(EXTRA_FLAG, "extraFlag", false);
            zobase::VariableInfo info(name, type, readable, writable, externalReadable, externalWritable,
                                      converted[0], converted[1], converted[2], std::move(extraText), extraFlag,
                                      static_cast<zobase::VariableInfoFlags>(infoFlags));
            const DeclaredLimits limits{values[0], values[1]};
            if (!result.descriptions.add(name, node.path(), info.type, values[0] || values[1] ? &limits : nullptr)) {
                node.child("name").fail("the variable \"" + name + "\" is described twice (first at " +
                              result.describedAt(name) + ")");
            }
            return info;
        } catch (const InputError&) {
            throw;
        } catch (const std::exception& error) {
            node.fail(error.what());
        }
    }

    // A name already described needs no check at the end, nor its place.
    void use(const std::string& name, const JsonNode& node, const char* key, const char* what) {
        if (result.descriptions.find(name) == nullptr) {
            uses.push_back(NameUse{name, node.child(key).path(), what});
        }
    }

    boost::optional<std::string> optionalName(const JsonNode& node, const char* key, const char* what,
                                              const nlohmann::json* found) {
        if (found == nullptr) {
            return boost::none;
        }
        // Copied at its own length: get<std::string>() assigns into an empty
        // string, which gives a name or text of 16 to 23 characters a 48-byte
        // block where a 32-byte one does.
        std::string name = found->is_string() ? found->get_ref<const std::string&>() : node.child(key).asString();
        if (what != nullptr) {
            use(name, node, key, what);
        }
        return name;
    }

    LogicConfig::VariableDeclaration readDeclaration(const JsonNode& node) {
        FoundFields found = {};
        node.expectObject({"name", "type", "readable", "writable", "externalReadable", "externalWritable",
                           "default", "min", "max", "extraText", "extraFlag", "infoFlags", "import", "remote",
                           "extra"},
                          found);
        LogicConfig::VariableDeclaration declaration{readDescription(node, found), boost::none, boost::none,
                                                     boost::none};
        declaration.importName = optionalName(node, "import", "import", found[IMPORT]);
        declaration.remoteName = optionalName(node, "remote", "remote", found[REMOTE]);
        declaration.extraName = optionalName(node, "extra", nullptr, found[EXTRA]);
        return declaration;
    }

    LogicConfig::VariableReference readReference(const JsonNode& node) {
        const nlohmann::json* found[4];
        node.expectObject({"name", "import", "remote", "extra"}, found);
        LogicConfig::VariableReference reference;
        reference.name = node.requiredString("name");
        use(reference.name, node, "name", "reference");
        reference.importName = optionalName(node, "import", "import", found[1]);
        reference.remoteName = optionalName(node, "remote", "remote", found[2]);
        reference.extraName = optionalName(node, "extra", nullptr, found[3]);
        return reference;
    }

    // Where a section's key was first declared: the list it stands in and,
    // in a list of groups, its group. The key and the group are those of the
    // element being read, which outlives the section's reading; the place is
    // spelled out only for a refusal.
    struct KeyClaim {
        const char* list;
        const std::string* group;
    };
    typedef std::map<std::string_view, KeyClaim> ClaimedKeys;

    // The library binds one variable per key and section; a second declaration
    // of a key would silently replace the first, so it is refused here.
    void claimKey(ClaimedKeys& keysAt, const JsonNode& section, const KeyClaim& claim, const std::string& key,
                  const JsonNode& node) {
        auto claimed = keysAt.emplace(key, claim);
        if (!claimed.second) {
            const KeyClaim& first = claimed.first->second;
            std::string firstAt = appendPointer(section.path(), first.list);
            if (first.group != nullptr) {
                firstAt = appendPointer(firstAt, *first.group);
            }
            node.fail("the key \"" + key + "\" is declared twice in this section (first at " +
                      appendPointer(firstAt, key) + "); the library would bind only one of them");
        }
    }

    template <typename Map, typename Read>
    void readFlat(const JsonNode& section, const char* name, Map& target, ClaimedKeys& keysAt, Read read) {
        if (!section.has(name)) {
            return;
        }
        section.child(name).eachMember([&](const std::string& key, const JsonNode& node) {
            claimKey(keysAt, section, KeyClaim{name, nullptr}, key, node);
            target.emplace(key, read(node));
        });
    }

    template <typename Groups, typename Read>
    void readGroups(const JsonNode& section, const char* name, Groups& target, ClaimedKeys& keysAt, Read read) {
        if (!section.has(name)) {
            return;
        }
        section.child(name).eachMember([&](const std::string& group, const JsonNode& map) {
            auto& declarations = target[group];
            map.eachMember([&](const std::string& key, const JsonNode& node) {
                claimKey(keysAt, section, KeyClaim{name, &group}, key, node);
                declarations.emplace(key, read(node));
            });
        });
    }

    void readSection(const JsonNode& node, LogicConfig::ConfigSection& section, bool isInstance) {
        if (isInstance) {
            node.expectObject({"name", KEY_VARIABLES, KEY_REMOTE_VARIABLES, KEY_IMPORT_VARIABLES,
                               KEY_VARIABLE_GROUPS, KEY_REMOTE_VARIABLE_GROUPS, KEY_IMPORT_VARIABLE_GROUPS,
                               "alerts", "settings"});
        } else {
            node.expectObject({KEY_VARIABLES, KEY_REMOTE_VARIABLES, KEY_IMPORT_VARIABLES, KEY_VARIABLE_GROUPS,
                               KEY_REMOTE_VARIABLE_GROUPS, KEY_IMPORT_VARIABLE_GROUPS, "alerts", "settings"});
        }
        auto declaration = [this](const JsonNode& n) {
            return readDeclaration(n);
        };
        auto reference = [this](const JsonNode& n) {
            return readReference(n);
        };
        ClaimedKeys keysAt;
        readFlat(node, KEY_VARIABLES, section.variables, keysAt, declaration);
        readFlat(node, KEY_REMOTE_VARIABLES, section.remoteVariables, keysAt, declaration);
        readFlat(node, KEY_IMPORT_VARIABLES, section.importVariables, keysAt, reference);
        readGroups(node, KEY_VARIABLE_GROUPS, section.variableGroups, keysAt, declaration);
        readGroups(node, KEY_REMOTE_VARIABLE_GROUPS, section.remoteVariableGroups, keysAt, declaration);
        readGroups(node, KEY_IMPORT_VARIABLE_GROUPS, section.importVariableGroups, keysAt, reference);
        if (node.has("alerts")) {
            JsonNode alerts = node.child("alerts");
            alerts.expectArray();
            for (std::size_t i = 0; i < alerts.size(); ++i) {
                JsonNode id = alerts.element(i);
                if (!section.alerts.insert(id.asString()).second) {
                    id.fail("the alert id \"" + id.asString() + "\" is listed twice");
                }
            }
        }
        if (node.has("settings")) {
            node.child("settings").eachMember([&section](const std::string& key, const JsonNode& setting) {
                section.kvSettings[key] = setting.asText();
            });
        }
    }

    LoadedConfig result;
    std::vector<NameUse> uses;
    std::unordered_map<std::string, std::string> instanceAt;
};

// Reads each host variable and instance as the parser finishes it, so no
// document of the whole file is ever built.
class ElementLoader : public JsonElementReader {
public:
    ElementLoader(const std::string& fileName, Loader& target) : file(fileName), loader(target) {}

    bool reads(const std::string& key) const override { return key == "hostVariables" || key == "instances"; }
    void element(const std::string& key, std::size_t index, const nlohmann::json& value) override {
        JsonNode node(file, value, "/" + key + "/" + std::to_string(index));
        if (key == "instances") {
            loader.readInstance(node);
        } else {
            loader.readHostVariable(node);
        }
    }

private:
    const std::string& file;
    Loader& loader;
};

template <typename Map>
void bindFrom(const Map& map, const std::string& key, boost::optional<std::string>& bound);

void bindName(const LogicConfig::VariableDeclaration& d, boost::optional<std::string>& bound) {
    bound = d.info.name;
}
void bindName(const LogicConfig::VariableReference& r, boost::optional<std::string>& bound) {
    bound = r.name;
}

template <typename Map>
void bindFrom(const Map& map, const std::string& key, boost::optional<std::string>& bound) {
    auto it = map.find(key);
    if (it != map.end()) {
        bindName(it->second, bound);
    }
}

template <typename Groups>
void bindFromGroups(const Groups& groups, const std::string& key, boost::optional<std::string>& bound) {
    for (const auto& group : groups) {
        bindFrom(group.second, key, bound);
    }
}

} // namespace

boost::optional<std::string> LoadedConfig::boundName(std::size_t instanceIndex,
                                                     const std::string& key) const {
    const LogicConfig::ConfigSection& s = logic.instances.at(instanceIndex).section;
    boost::optional<std::string> bound;
    bindFrom(s.variables, key, bound);
    bindFrom(s.remoteVariables, key, bound);
    bindFrom(s.importVariables, key, bound);
    bindFromGroups(s.variableGroups, key, bound);
    bindFromGroups(s.remoteVariableGroups, key, bound);
    bindFromGroups(s.importVariableGroups, key, bound);
    return bound;
}

namespace {

std::uint64_t slotFor(std::size_t entry, std::size_t hash) {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000ull) | static_cast<std::uint32_t>(entry + 1);
}

} // namespace

bool Descriptions::add(const std::string& name, const std::string& place, zobase::Type type,
                       const DeclaredLimits* limits) {
    // At most half the slots taken, so that a probe meets an empty one soon.
    if ((entries.size() + 1) * 2 > slots.size()) {
        std::vector<std::uint64_t> grown(std::max<std::size_t>(64, slots.size() * 2), 0);
        slots.swap(grown);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string_view named(text.data() + entries[i].textFrom, entries[i].nameBytes);
            const std::size_t hash = std::hash<std::string_view>()(named);
            slots[slotOf(named, hash)] = slotFor(i, hash);
        }
    }
    const std::size_t hash = std::hash<std::string>()(name);
    const std::size_t slot = slotOf(name, hash);
    if (slots[slot] != 0) {
        return false;
    }
    entries.push_back(Entry{text.size(), static_cast<std::uint32_t>(name.size()),
                            static_cast<std::uint32_t>(place.size()), type,
                            limits == nullptr ? NO_LIMITS : static_cast<std::uint32_t>(declared.size())});
    text += name;
    text += place;
    if (limits != nullptr) {
        declared.push_back(*limits);
    }
    slots[slot] = slotFor(entries.size() - 1, hash);
    return true;
}

std::size_t Descriptions::slotOf(std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots.size() - 1;
    const std::uint64_t tag = static_cast<std::uint64_t>(hash) & 0xffffffff00000000ull;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t taken = slots[i];
        if (taken == 0) {
            return i;
        }
        if ((taken & 0xffffffff00000000ull) != tag) {
            continue;
        }
        const Entry& entry = entries[static_cast<std::uint32_t>(taken) - 1];
        if (std::string_view(text.data() + entry.textFrom, entry.nameBytes) == name) {
            return i;
        }
    }
}

void Descriptions::prefetch(const std::string& name) const {
    if (!slots.empty()) {
        __builtin_prefetch(&slots[std::hash<std::string>()(name) & (slots.size() - 1)]);
    }
}

const Descriptions::Entry* Descriptions::find(const std::string& name) const {
    if (slots.empty()) {
        return nullptr;
    }
    const std::uint64_t found = slots[slotOf(name, std::hash<std::string>()(name))];
    return found == 0 ? nullptr : &entries[static_cast<std::uint32_t>(found) - 1];
}

std::vector<std::string> Descriptions::names() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        out.push_back(text.substr(entry.textFrom, entry.nameBytes));
    }
    return out;
}

void Descriptions::clear() {
    std::string().swap(text);
    std::vector<Entry>().swap(entries);
    std::vector<std::uint64_t>().swap(slots);
    std::vector<DeclaredLimits>().swap(declared);
}

const zobase::Type* LoadedConfig::typeOf(const std::string& name) const {
    const Descriptions::Entry* found = descriptions.find(name);
    return found == nullptr ? nullptr : &found->type;
}

zobase::Type LoadedConfig::typeAt(const std::string& name) const {
    const zobase::Type* type = typeOf(name);
    if (type == nullptr) {
        throw std::out_of_range("no description of " + name);
    }
    return *type;
}

const DeclaredLimits* LoadedConfig::limitsOf(const std::string& name) const {
    const Descriptions::Entry* found = descriptions.find(name);
    return found == nullptr ? nullptr : descriptions.limits(*found);
}

std::string LoadedConfig::describedAt(const std::string& name) const {
    const Descriptions::Entry* found = descriptions.find(name);
    if (found == nullptr) {
        throw std::out_of_range("no description of " + name);
    }
    return descriptions.place(*found);
}

void LoadedConfig::forgetDescriptions() { descriptions.clear(); }

boost::optional<std::size_t> LoadedConfig::instanceIndex(const std::string& name) const {
    for (std::size_t i = 0; i < logic.instances.size(); ++i) {
        if (logic.instances[i].name == name) {
            return i;
        }
    }
    return boost::none;
}

LoadedConfig loadConfig(const JsonDocument& document) { return Loader(document.fileName()).load(document.root()); }

LoadedConfig loadConfig(const std::string& displayName, const std::string& text) {
    try {
        Loader loader(displayName);
        ElementLoader elements(displayName, loader);
        JsonDocument rest(displayName, text, &elements);
        return loader.load(rest.root());
    } catch (const InputError&) {
        // Read as it is parsed, the file meets global after its instances and
        // stops at the first fault in file order. A file refused is read again
        // whole, so the refusal is the one the same file always gets.
    }
    return loadConfig(JsonDocument(displayName, text));
}

bool isDigitType(zobase::Type type) { return type >= zobase::T_INT && type <= zobase::T_ULONGLONGHEX; }

zobase::Variant readTypedValue(const JsonNode& node, zobase::Type type, const std::string& name) {
    const nlohmann::json& raw = node.raw();
    if (!isDigitType(type)) {
        const std::string text = node.asText();
        try {
            return zobase::getVariantFromString(type, text);
        } catch (const std::exception& error) {
            node.fail(error.what());
        }
    }
    const DigitRange range = rangeOf(type);
    // The texts of the complaints are made only for a complaint: a large
    // configuration reads over a million values.
    const auto typeName = [type] {
        return zobase::getTypeAsString(type);
    };
    const auto whole = [&range] {
        return "give a whole number " + range.text();
    };
    if (raw.is_number_float()) {
        // Whole numbers past 64 bits are all the JSON parser keeps as a double.
        const double x = raw.get<double>();
        if (x == std::floor(x) && (x <= -9223372036854775808.0 || x >= 18446744073709551616.0)) {
            node.fail("the value " + raw.dump() + " does not fit a " + typeName() + ", the type of \"" + name +
                      "\" (" + range.text() + ")");
        }
        node.fail("the value " + raw.dump() + " for \"" + name + "\", a " + typeName() +
                  ", must be a whole number without a fraction or an exponent: " + whole());
    }
    if (!raw.is_number() && !raw.is_string()) {
        node.asText(); // names what was found instead
    }
    unsigned long long bits = 0;
    switch (scanDigits(node.asText(), range, bits)) {
    case Scan::VALUE:
        return digitVariant(type, bits);
    case Scan::NOT_A_NUMBER:
        node.fail(raw.dump() + " is not a " + typeName() + ", the type of \"" + name + "\": " + whole() +
                  " (decimal, or hexadecimal after 0x)");
    case Scan::OUT_OF_RANGE:
        break;
    }
    node.fail(raw.dump() + " does not fit a " + typeName() + ", the type of \"" + name + "\" (" +
              range.text() + ")");
}

void checkDeclaredLimits(const JsonNode& node, const LoadedConfig& config, const std::string& name,
                         const zobase::Variant& value) {
    const zobase::Type type = config.typeAt(name);
    const DeclaredLimits* limits = config.limitsOf(name);
    if (!isDigitType(type) || limits == nullptr) {
        return;
    }
    const zobase::OptionalVariantValue bounds[2] = {limits->min, limits->max};
    for (int i = 0; i < 2; ++i) {
        if (bounds[i] && compareDigits(type, value, *bounds[i]) == (i == 0 ? -1 : 1)) {
            node.fail("the value " + zobase::getVariantAsString(type, value) + " for \"" + name + "\" is " +
                      (i == 0 ? "below its min " : "above its max ") +
                      zobase::getVariantAsString(type, *bounds[i]) + " (described at " +
                      config.describedAt(name) + ")");
        }
    }
}

} // namespace korvanekit
