/*
 * Builds the JSON configuration messages by which Home Assistant learns of the gateway's
 * variables, and returns them without sending anything. An output becomes a sensor, a command with
 * mode names a select and another command a number. Names and categories come from the gateway
 * file's own entries or from the logic instance that declares the variable, found by searching the
 * loaded configuration. A second entry point walks the same declarations to tell which instances
 * use each host name.
 */
#include "gateway/Discovery.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "gateway/DigitValue.h"
#include "hostkit/ConfigLoader.h"
#include "zologics/Korvane/MapperContract.h"

namespace korvanegw {

namespace {

using zobase::zologic::LogicConfig;

// Home Assistant's node and object ids take letters, digits, "_" and "-".
std::string idOf(const std::string& text) {
    // The replacement goes byte by byte, so a letter of two UTF-8 bytes becomes two underscores.
    // Different texts can end up alike, "a.b" and "a b" both as "a_b", which add() sorts out.
    std::string id = text;
    for (char& c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-';
        if (!plain) {
            c = '_';
        }
    }
    return id;
}

// The instance and declaration key a host-wide name belongs to, if any.
struct Owner {
    std::string instance;
    std::string key;
};

// A declaration may know a variable by its own, its remote or its import name, and one match is
// enough. An unset optional name compares unequal to any string.
bool names(const LogicConfig::VariableDeclaration& d, const std::string& v) {
    return d.info.name == v || d.remoteName == v || d.importName == v;
}
bool names(const LogicConfig::VariableReference& r, const std::string& v) {
    return r.name == v || r.remoteName == v || r.importName == v;
}

// The key is written only on a match, so a caller can pass the same string through several
// searches in a row.
template <typename Map> bool findIn(const Map& map, const std::string& variable, std::string& key) {
    for (const auto& entry : map) {
        if (names(entry.second, variable)) {
            key = entry.first;
            return true;
        }
    }
    return false;
}

template <typename Groups>
bool findInGroups(const Groups& groups, const std::string& variable, std::string& key) {
    // The key reported is the one inside the group; the group's own key is dropped.
    for (const auto& group : groups) {
        if (findIn(group.second, variable, key)) {
            return true;
        }
    }
    return false;
}

// The first instance in configuration order that knows the variable wins, so a variable shared by
// several instances is labelled after the earliest. The result is none when no instance mentions
// it.
boost::optional<Owner> ownerOf(const korvanekit::LoadedConfig& config, const std::string& variable) {
    for (const LogicConfig::InstanceDefinition& instance : config.logic.instances) {
        const LogicConfig::ConfigSection& s = instance.section;
        std::string key;
        if (findIn(s.variables, variable, key) || findIn(s.remoteVariables, variable, key) ||
            findIn(s.importVariables, variable, key) || findInGroups(s.variableGroups, variable, key) ||
            findInGroups(s.remoteVariableGroups, variable, key) ||
            findInGroups(s.importVariableGroups, variable, key)) {
            return Owner{instance.name, key};
        }
    }
    return boost::none;
}

using Naming = std::unordered_map<std::string, std::vector<std::size_t>>;

void addName(Naming& naming, const std::string& name, std::size_t instance) {
    // Looking only at the last entry is enough to avoid duplicates because instances are visited
    // in rising order. A name that instance 2 uses twice after instance 0 gives {0, 2}. Visiting
    // out of order would let repeats in.
    std::vector<std::size_t>& instances = naming[name];
    if (instances.empty() || instances.back() != instance) {
        instances.push_back(instance);
    }
}
void addName(Naming& naming, const boost::optional<std::string>& name, std::size_t instance) {
    if (name) {
        addName(naming, *name, instance);
    }
}

void addNames(Naming& naming, const LogicConfig::VariableDeclaration& d, std::size_t instance) {
    addName(naming, d.info.name, instance);
    addName(naming, d.importName, instance);
    addName(naming, d.remoteName, instance);
}
void addNames(Naming& naming, const LogicConfig::VariableReference& r, std::size_t instance) {
    addName(naming, r.name, instance);
    addName(naming, r.importName, instance);
    addName(naming, r.remoteName, instance);
}

// The entry's type selects the addNames overload, so declarations and references share this walk.
template <typename Map> void addAll(Naming& naming, const Map& map, std::size_t instance) {
    for (const auto& entry : map) {
        addNames(naming, entry.second, instance);
    }
}

template <typename Groups> void addGroups(Naming& naming, const Groups& groups, std::size_t instance) {
    for (const auto& group : groups) {
        addAll(naming, group.second, instance);
    }
}

bool isErrorKey(const std::string& key) {
    namespace m = korvane::mapper;
    return key == m::OUTPUT_ERROR || key == m::INPUT_ERROR || key == m::MANUAL_ERROR;
}

// A value of the host in the binding's units (the inverse of the command's rule).
long double toPayloadUnits(const PayloadRule& rule, long double host) {
    // Commands turn a payload into host units by scale and offset, and this goes back: host 215
    // with scale 10 and offset 0 is 21.5. The scale must not be zero.
    return (host - rule.offset) / rule.scale;
}

class Builder {
public:
    // The file and the configuration are held by reference and must outlive the builder. The
    // device block is made once here and copied into each entity, so that Home Assistant groups
    // them all under one device.
    Builder(const GatewayFile& f, const korvanekit::LoadedConfig& c, const std::string& version)
        : file(f), config(c), node(idOf(f.broker.clientId)) {
        device["identifiers"] = nlohmann::json::array({"korvane-gateway_" + node});
        device["name"] = f.discovery.deviceName.empty() ? f.broker.clientId : f.discovery.deviceName;
        device["manufacturer"] = "Korvane";
        device["model"] = "korvane-gateway";
        device["sw_version"] = version;
    }

    std::vector<DiscoveryMessage> build() {
        // Outputs come before commands, and both draw from one set of object ids. A variable bound
        // as both keeps its plain id for the sensor, and the command's entity gets a suffix.
        for (const OutputBinding& output : file.outputs) {
            nlohmann::json entity = common(output.variable);
            entity["state_topic"] = output.topic;
            entity["qos"] = output.qos;
            describe(entity, output.variable, false);
            add("sensor", output.variable, entity);
        }
        for (const CommandBinding& command : file.commands) {
            nlohmann::json entity = common(command.variable);
            entity["state_topic"] = command.topic;
            entity["command_topic"] = command.topic + "/set";
            entity["qos"] = 1;
            // A retained command would be kept by the broker and delivered again on a new
            // subscription, repeating an old setting.
            entity["retain"] = false;
            const std::vector<std::string>& modes = command.rule.modeNames;
            if (!modes.empty()) {
                entity["options"] = modes;
                // The state topic carries the mode's number; any number past
                // the named ones acts as the last name.
                std::string list;
                for (const std::string& mode : modes) {
                    list += (list.empty() ? "'" : ", '") + mode + "'";
                }
                // With the modes follow, manual and hold the list has 3 names: 1 shows manual,
                // while 7 or -1 shows hold. Text that is no number falls back to index 2, which is
                // hold as well.
                entity["value_template"] = "{% set i = value | int(" + std::to_string(modes.size() - 1) +
                                           ") %}{{ [" + list + "][i if 0 <= i < " +
                                           std::to_string(modes.size()) + " else " +
                                           std::to_string(modes.size() - 1) + "] }}";
                entity["entity_category"] = "config";
                add("select", command.variable, entity);
                // A select offers only its options, so the range and step below do not apply to
                // it.
                continue;
            }
            const PayloadRule& rule = command.rule;
            // The range starts as the type's own, is replaced by the host limits where given, and
            // is then converted to payload units. Host limits of 50 and 350 with scale 10 and no
            // offset give 5 to 35.
            long double low = lowestOf(rule.type), high = highestOf(rule.type);
            if (rule.hostMin) {
                low = digitOf(*rule.hostMin);
            }
            if (rule.hostMax) {
                high = digitOf(*rule.hostMax);
            }
            low = toPayloadUnits(rule, low);
            high = toPayloadUnits(rule, high);
            // A negative scale turns the range round: host 0 to 30 with scale -3 gives 0 and -10,
            // which must be swapped before the limits are applied.
            if (high < low) {
                std::swap(low, high);
            }
            // The rule's own limits are already in payload units and can only narrow the range: a
            // minimum of 7 against a low of 5 gives 7, one of 3 leaves 5.
            entity["min"] = static_cast<double>(rule.min ? std::max(*rule.min, low) : low);
            entity["max"] = static_cast<double>(rule.max ? std::min(*rule.max, high) : high);
            // Without a step of its own, one unit of the host variable.
            entity["step"] = static_cast<double>(rule.step ? *rule.step : 1 / std::fabs(rule.scale));
            entity["mode"] = "box";
            describe(entity, command.variable, true);
            add("number", command.variable, entity);
        }
        return messages;
    }

private:
    nlohmann::json common(const std::string& variable) {
        nlohmann::json entity;
        const DiscoveryEntity* given = entityOf(variable);
        boost::optional<Owner> owner = ownerOf(config, variable);
        // A name from the gateway file comes first, then the owning instance with its key, and
        // last the bare variable name.
        if (given != nullptr && !given->name.empty()) {
            entity["name"] = given->name;
        } else if (owner) {
            entity["name"] = owner->instance + " " + owner->key;
        } else {
            entity["name"] = variable;
        }
        // The two payload texts must match what is published on the status topic, or Home
        // Assistant will misjudge whether the entity is available.
        entity["availability_topic"] = file.statusTopic;
        entity["payload_available"] = "online";
        entity["payload_not_available"] = "offline";
        entity["device"] = device;
        return entity;
    }

    void describe(nlohmann::json& entity, const std::string& variable, bool settable) {
        const DiscoveryEntity* given = entityOf(variable);
        boost::optional<Owner> owner = ownerOf(config, variable);
        // The owner is tested before its key is read, so a variable without an owner counts as no
        // error code.
        const bool errorCode = owner && isErrorKey(owner->key);
        if (errorCode) {
            entity["entity_category"] = settable ? "config" : "diagnostic";
        } else if (settable) {
            entity["entity_category"] = "config";
        }
        if (given != nullptr && !given->deviceClass.empty()) {
            entity["device_class"] = given->deviceClass;
        }
        if (given != nullptr && !given->unit.empty()) {
            entity["unit_of_measurement"] = given->unit;
        }
        // Only sensors get a state class. An error code gets one only when the file gives it,
        // because "measurement" makes Home Assistant keep statistics, which mean nothing for a
        // code.
        if (!settable) {
            if (given != nullptr && !given->stateClass.empty()) {
                entity["state_class"] = given->stateClass;
            } else if (!errorCode) {
                entity["state_class"] = "measurement";
            }
        }
    }

    const DiscoveryEntity* entityOf(const std::string& variable) const {
        auto found = file.discovery.entities.find(variable);
        return found == file.discovery.entities.end() ? nullptr : &found->second;
    }

    void add(const char* component, const std::string& variable, nlohmann::json entity) {
        // The second variable that maps to "a_b" becomes "a_b_2", the third "a_b_3". The suffix
        // depends on the order of the calls, so reordering the bindings can swap the ids of such
        // variables.
        std::string object = idOf(variable);
        // Two names that differ only in characters ids cannot hold stay apart.
        for (int n = 2; !objects.insert(object).second; ++n) {
            object = idOf(variable) + "_" + std::to_string(n);
        }
        // Home Assistant recognises an entity again by this id. It contains the node, so a new
        // client id makes every entity appear as a new one.
        entity["unique_id"] = "korvane_" + node + "_" + object;
        messages.push_back(
            {file.discovery.prefix + "/" + component + "/" + node + "/" + object + "/config", entity.dump()});
    }

    const GatewayFile& file;
    const korvanekit::LoadedConfig& config;
    const std::string node;
    nlohmann::json device;
    std::set<std::string> objects;
    std::vector<DiscoveryMessage> messages;
};

} // namespace

std::vector<DiscoveryMessage> discoveryMessages(const GatewayFile& file,
                                                const korvanekit::LoadedConfig& config,
                                                const std::string& softwareVersion) {
    if (!file.discovery.enabled) {
        return {};
    }
    return Builder(file, config, softwareVersion).build();
}

std::unordered_map<std::string, std::vector<std::size_t>>
instancesNaming(const korvanekit::LoadedConfig& config) {
    Naming naming;
    // The numbers stored are indexes into config.logic.instances, and the rising loop gives
    // addName the order it depends on.
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        const LogicConfig::ConfigSection& s = config.logic.instances[i].section;
        addAll(naming, s.variables, i);
        addAll(naming, s.remoteVariables, i);
        addAll(naming, s.importVariables, i);
        addGroups(naming, s.variableGroups, i);
        addGroups(naming, s.remoteVariableGroups, i);
        addGroups(naming, s.importVariableGroups, i);
    }
    return naming;
}

} // namespace korvanegw
