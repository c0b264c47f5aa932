#ifndef KORVANE_GATEWAY_GATEWAY_FILE_H
#define KORVANE_GATEWAY_GATEWAY_FILE_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "gateway/DiscoverySettings.h"
#include "gateway/ModbusSettings.h"
#include "gateway/PayloadParser.h"

namespace korvanekit {
class JsonDocument;
struct LoadedConfig;
}

namespace korvanegw {

struct TlsSettings {
    std::string caFile;
    std::string certFile; // with keyFile, or neither
    std::string keyFile;
    bool verifyServer = true; // off only with the file's "insecureSkipVerify": true
};

struct BrokerSettings {
    std::string host = "127.0.0.1";
    int port = 1883;
    std::string clientId = "korvane-gateway";
    int keepaliveS = 30;
    boost::optional<TlsSettings> tls;
    std::string username; // empty: none
    std::string passwordFile; // empty: none; read at start, owner-only
    int reconnectMinS = 1;
    int reconnectMaxS = 30;
    // Clean session off: the broker keeps the subscriptions and queues QoS 1
    // commands while the gateway is away, so that none is lost.
    bool persistentSession = true;
    // Not in the file: the client id of a tool's own session (check,
    // --remove-discovery), so that it never takes the service's; empty: clientId.
    std::string sessionId;
    // Not in the file: false for a tool, which must neither show the service
    // online nor leave "offline" (its last will) over a running one.
    bool sayStatus = true;
};

// A host variable fed from a topic.
struct InputBinding {
    std::string variable;
    std::string topic;
    std::string path; // JSON pointer of the binding in the gateway file
    PayloadRule rule;
    long long staleAfterMs = 0; // 0: never stale
    std::string errorVariable; // set to errorCode while stale, okCode once fresh
    long long errorCode = 0;
    long long okCode = 0;
};

// A variable published to a topic.
struct OutputBinding {
    std::string variable;
    std::string topic;
    bool retain = true;
    int qos = 0;
    long double scale = 1;
    long double offset = 0;
    long long everyMs = 0; // 0: only when the value changes
};

// A variable the network may set through <topic>/set; its value is published on <topic>.
struct CommandBinding {
    std::string variable;
    std::string topic; // the state topic; commands arrive on topic + "/set"
    std::string path;
    PayloadRule rule;
};

struct GatewayFile {
    std::string fileName;
    BrokerSettings broker;
    std::string topicPrefix = "korvane";
    long long periodMs = 1000;
    std::string statusTopic; // online/offline, retained; counters on statusTopic + "/counters"
    long long statusEveryMs = 10000;
    std::vector<InputBinding> inputs;
    std::vector<OutputBinding> outputs;
    std::vector<CommandBinding> commands;
    DiscoverySettings discovery;
    ModbusServerSettings modbus;
    std::vector<ModbusDevice> modbusDevices;
};

// Topics in the file that begin with "~/" stand under the prefix.
std::string expandTopic(const std::string& prefix, const std::string& topic);

// Reads the gateway file against the configuration whose variables it binds.
// Throws korvanekit::InputError naming the file, the JSON pointer and the problem.
GatewayFile loadGatewayFile(const korvanekit::JsonDocument& document, const korvanekit::LoadedConfig& config);

} // namespace korvanegw

#endif
