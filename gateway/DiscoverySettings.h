#ifndef KORVANE_GATEWAY_DISCOVERY_SETTINGS_H
#define KORVANE_GATEWAY_DISCOVERY_SETTINGS_H

#include <map>
#include <set>
#include <string>

namespace korvanekit {
class JsonNode;
}

namespace korvanegw {

// What a dashboard shows for one variable; empty: left out of the announcement.
struct DiscoveryEntity {
    std::string name;
    std::string deviceClass;
    std::string unit;
    std::string stateClass;
};

// The gateway file's "discovery": Home Assistant's MQTT discovery, on unless
// the file turns it off.
struct DiscoverySettings {
    bool enabled = true;
    std::string prefix = "homeassistant";
    // Where the dashboard says "online" when it starts: everything is announced again then.
    std::string dashboardStatusTopic = "homeassistant/status";
    std::string deviceName; // empty: the client id
    std::map<std::string, DiscoveryEntity> entities; // by variable
};

// announced: the variables the file publishes (outputs and commands), the
// only ones an entity may describe. Throws korvanekit::InputError naming the
// file, the JSON pointer and the problem.
DiscoverySettings readDiscoverySettings(const korvanekit::JsonNode& node,
                                        const std::set<std::string>& announced);

} // namespace korvanegw

#endif
