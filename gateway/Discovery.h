#ifndef KORVANE_GATEWAY_DISCOVERY_H
#define KORVANE_GATEWAY_DISCOVERY_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/GatewayFile.h"

namespace korvanekit {
struct LoadedConfig;
}

namespace korvanegw {

// One retained message of Home Assistant's MQTT discovery; an empty payload
// on the same topic takes the entity away.
struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};

// The announcements of one gateway, as one device: a sensor for every output
// (error codes as diagnostic sensors), a number for every numeric command and
// a select, with the mapper's mode names, for every mode command. Topics and
// unique ids derive from the client id and the variable names only, so they
// stay the same across restarts. Empty when discovery is off.
std::vector<DiscoveryMessage> discoveryMessages(const GatewayFile& file,
                                                const korvanekit::LoadedConfig& config,
                                                const std::string& softwareVersion);

// For each host-wide name, the instances (by index) whose sections name it:
// as a variable of their own, its import or its remote. An input feeds, and
// an output comes from, the instances that name its variable.
std::unordered_map<std::string, std::vector<std::size_t>>
instancesNaming(const korvanekit::LoadedConfig& config);

} // namespace korvanegw

#endif
