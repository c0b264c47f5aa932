/*
 * Turns the "discovery" node of the gateway file into a DiscoverySettings, starting from the
 * struct's defaults and overwriting only what the node gives. Topics pass one shared check, and
 * each entity must name a variable from the announced set, so a misspelt name is an error rather
 * than silently ignored.
 */
#include "gateway/DiscoverySettings.h"

#include "hostkit/JsonDocument.h"

namespace korvanegw {

using korvanekit::JsonNode;

namespace {

// A discovery prefix or status topic: one topic, no wildcards.
std::string topicText(const korvanekit::JsonNode& node) {
    std::string topic = node.asString();
    // The empty test comes first because back() needs a character. NUL has its own search: inside
    // the "+#" literal it would only end the string.
    if (topic.empty() || topic.back() == '/' || topic.find_first_of("+#") != std::string::npos ||
        topic.find('\0') != std::string::npos) {
        node.fail("give one topic: not empty, no wildcard (+ or #), no \"/\" at the end");
    }
    return topic;
}

} // namespace

DiscoverySettings readDiscoverySettings(const korvanekit::JsonNode& node, const std::set<std::string>& announced) {
    node.expectObject({"enabled", "prefix", "statusTopic", "deviceName", "entities"});
    DiscoverySettings settings;
    settings.enabled = node.optionalBool("enabled", settings.enabled);
    if (node.has("prefix")) {
        settings.prefix = topicText(node.child("prefix"));
        settings.dashboardStatusTopic = settings.prefix + "/status";
    }
    // Read after the prefix so that an explicit topic wins: prefix "ha" alone gives "ha/status",
    // with neither key "homeassistant/status" stays.
    if (node.has("statusTopic")) {
        settings.dashboardStatusTopic = topicText(node.child("statusTopic"));
    }
    settings.deviceName = node.optionalString("deviceName", "");
    if (node.has("entities")) {
        korvanekit::JsonNode entities = node.child("entities");
        // The loop below needs keys, so a list or a plain value is refused first.
        if (!entities.raw().is_object()) {
            entities.fail("the entities are an object keyed by variable name");
        }
        for (auto item = entities.raw().begin(); item != entities.raw().end(); ++item) {
            korvanekit::JsonNode entry = entities.child(item.key());
            if (announced.count(item.key()) == 0) {
                entry.fail("\"" + item.key() + "\" is neither an output nor a command of this file");
            }
            entry.expectObject({"name", "deviceClass", "unit", "stateClass"});
            DiscoveryEntity entity;
            entity.name = entry.optionalString("name", "");
            entity.deviceClass = entry.optionalString("deviceClass", "");
            entity.unit = entry.optionalString("unit", "");
            entity.stateClass = entry.optionalString("stateClass", "");
            settings.entities[item.key()] = entity;
        }
    }
    return settings;
}

} // namespace korvanegw
