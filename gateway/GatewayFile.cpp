/*
 * Turns a gateway file's parsed JSON into a GatewayFile, checked against the loaded host
 * configuration. loadGatewayFile runs a Loader, whose load reads the sections in a fixed order
 * because later ones lean on earlier results: topics need the prefix, discovery needs the outputs
 * and commands, Modbus needs the commands and inputs. The binding readers share two maps, one of
 * written variables and one of topics, so that a second claim is refused with the first claimant's
 * description. Problems are reported through fail on the JSON node at fault, and the code relies
 * on fail not returning.
 */
#include "gateway/GatewayFile.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "gateway/Credentials.h"
#include "gateway/DigitValue.h"
#include "hostkit/ScaledWhole.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/Milliseconds.h"
#include "zologics/Korvane/MapperModeNames.h"

namespace korvanegw {

using korvanekit::JsonNode;

// Only a leading "~/" is expanded, and substr(1) keeps its slash: with the prefix "plant",
// "~/temp" becomes "plant/temp". A bare "~" or "~temp" stays as written, as does a "~/" further
// along.
std::string expandTopic(const std::string& prefix, const std::string& topic) {
    if (topic.compare(0, 2, "~/") == 0) {
        return prefix + topic.substr(1);
    }
    return topic;
}

namespace {

// What MQTT's two-byte length lets a topic hold.
constexpr std::size_t MQTT_TOPIC_MOST_BYTES = 65535;

// Meant for one load: the result and both claim maps fill up as the sections are read, so a second
// load on the same object would meet its own earlier claims.
class Loader {
public:
    Loader(const korvanekit::JsonDocument& d, const korvanekit::LoadedConfig& c)
        : document(d), config(c), root(d.root()) {}

    GatewayFile load() {
        root.expectObject({"$schema", "broker", "topicPrefix", "period", "status", "inputs", "outputs",
                           "commands", "discovery", "modbus"});
        // Set before the broker section is read, because pathOf resolves certificate and password
        // paths against this name.
        result.fileName = document.fileName();
        if (root.has("broker")) {
            readBroker(root.child("broker"));
        }
        if (root.has("topicPrefix")) {
            korvanekit::JsonNode prefix = root.child("topicPrefix");
            result.topicPrefix = prefix.asString();
            // Both expandTopic and the default status topic put a "/" after the prefix, so a
            // prefix of "plant/" would give "plant//status", which MQTT treats as a different
            // topic from "plant/status".
            if (result.topicPrefix.empty() || result.topicPrefix.back() == '/') {
                prefix.fail("the prefix must not be empty or end in \"/\"");
            }
            checkTopic(prefix, result.topicPrefix);
        }
        if (root.has("period")) {
            result.periodMs = korvanekit::readMilliseconds(root.child("period"), false, MOST_PERIOD_MS);
        }
        // The default stands unless the status section names a topic. It is built here, after the
        // prefix has been read and checked, since the prefix is part of it.
        result.statusTopic = result.topicPrefix + "/status";
        if (root.has("status")) {
            korvanekit::JsonNode status = root.child("status");
            status.expectObject({"topic", "every"});
            if (status.has("topic")) {
                result.statusTopic = topicOf(status.child("topic"));
            }
            if (status.has("every")) {
                result.statusEveryMs = secondsAsMs(status.child("every"));
            }
        }
        {
            // Picks the node a refusal should point at: the status topic if the file gives one,
            // else the prefix the default was built from, else the whole file when neither is
            // there.
            const korvanekit::JsonNode where = root.has("status") && root.child("status").has("topic")
                                                   ? root.child("status").child("topic")
                                                   : root.has("topicPrefix") ? root.child("topicPrefix") : root;
            // The three topics are claimed even when the file has no status section, and before
            // the bindings are read. An output on "plant/status/run" is therefore refused at the
            // output, with the text that the topic is already the status topic's run.
            claimTopic(where, result.statusTopic, "the status topic");
            claimTopic(where, result.statusTopic + "/counters", "the status topic's counters");
            claimTopic(where, result.statusTopic + "/run", "the status topic's run");
        }
        // Inputs, outputs and commands are read in this order, and in file order within each list.
        // When two bindings collide, the one read later is refused and the message describes the
        // earlier one.
        if (root.has("inputs")) {
            forEach(root.child("inputs"), [this](const korvanekit::JsonNode& node) { readInput(node); });
        }
        if (root.has("outputs")) {
            forEach(root.child("outputs"), [this](const korvanekit::JsonNode& node) { readOutput(node); });
        }
        if (root.has("commands")) {
            forEach(root.child("commands"), [this](const korvanekit::JsonNode& node) { readCommand(node); });
        }
        if (root.has("discovery")) {
            // Collects the variables of outputs and commands for the discovery reader; inputs are
            // left out. A set, because a variable may be named by more than one output, or by an
            // output and a command.
            std::set<std::string> announced;
            for (const OutputBinding& output : result.outputs) {
                announced.insert(output.variable);
            }
            for (const CommandBinding& command : result.commands) {
                announced.insert(command.variable);
            }
            result.discovery = readDiscoverySettings(root.child("discovery"), announced);
        }
        // Tested outside the section's own check, so the claim follows the settings' enabled flag
        // even when the file has no discovery section; a refusal then points at the root. As the
        // bindings are claimed by now, one that uses the dashboard's topic is reported here and
        // not at the binding.
        if (result.discovery.enabled) {
            const korvanekit::JsonNode discovery = root.has("discovery") ? root.child("discovery") : root;
            claimTopic(discovery.has("statusTopic") ? discovery.child("statusTopic") : discovery,
                       result.discovery.dashboardStatusTopic, "the dashboard's status topic");
        }
        // Read last, because it is handed the finished commands and inputs.
        if (root.has("modbus")) {
            result.modbus = readModbusSettings(root.child("modbus"), config, result.commands, result.inputs,
                                               result.modbusDevices);
        }
        return result;
    }

private:
    template <typename Read> void forEach(const korvanekit::JsonNode& list, Read read) {
        list.expectArray();
        for (std::size_t i = 0; i < list.size(); ++i) {
            read(list.element(i));
        }
    }

    // The JSON type is tested before the value is read, so 60.0 is refused although it is whole,
    // and so is a quoted "60". Callers that narrow the result to int rely on the upper bound they
    // pass, 65535 or less.
    static long long positiveInteger(const korvanekit::JsonNode& node, const char* what, const char* unit,
                                     long long most) {
        if (!node.raw().is_number_integer()) {
            node.fail(std::string("the ") + what + " must be a whole number of " + unit);
        }
        long long value = node.asInteger();
        if (value < 1 || value > most) {
            node.fail(std::string("the ") + what + " must be from 1 to " + std::to_string(most) + " " + unit);
        }
        return value;
    }

    // An hour: a slower cycle is a schedule, not a control loop.
    static constexpr long long MOST_PERIOD_MS = 3600000;
    // A year in milliseconds, 31,536,000,000, does not fit in 32 bits, so the product starts from
    // a long long. It bounds the status interval, staleAfter and an output's every alike.
    static constexpr long long MOST_INTERVAL_MS = 365LL * 86400 * 1000;

    static long long secondsAsMs(const korvanekit::JsonNode& node) {
        return korvanekit::readMilliseconds(node, false, MOST_INTERVAL_MS);
    }

    // Wildcards are legal only in MQTT subscriptions, and a binding stands for exactly one topic.
    // MQTT also forbids NUL in a topic, and a C string would end there. The length is not checked
    // here but in claimTopic, once any suffix is on.
    static void checkTopic(const korvanekit::JsonNode& node, const std::string& topic) {
        if (topic.empty()) {
            node.fail("a topic must not be empty");
        }
        if (topic.find_first_of("+#") != std::string::npos) {
            node.fail("the topic \"" + topic + "\" has a wildcard (+ or #); give one topic");
        }
        if (topic.find('\0') != std::string::npos) {
            node.fail("a topic must not hold a NUL character");
        }
    }

    // A relative path in the file stands beside the file.
    std::string pathOf(const korvanekit::JsonNode& node) {
        std::string path = node.asString();
        if (path.empty()) {
            node.fail("the path must not be empty");
        }
        // For a gateway file "conf/gw.json", "ca.pem" becomes "conf/ca.pem". When the file's name
        // has no slash the path is returned as it is, so it is taken from the working directory,
        // which is where the file itself was named from.
        std::size_t slash = result.fileName.rfind('/');
        if (path[0] == '/' || slash == std::string::npos) {
            return path;
        }
        return result.fileName.substr(0, slash + 1) + path;
    }

    // getenv returns null when the variable is not set, and that null is handed on as it is. An
    // invalid_argument becomes a refusal at this node; the catch block has no return value, so
    // fail must not come back.
    static std::string credentialOf(const korvanekit::JsonNode& node) {
        try {
            return credentialPath(node.asString(), std::getenv("CREDENTIALS_DIRECTORY"));
        } catch (const std::invalid_argument& error) {
            node.fail(error.what());
        }
    }

    // Checks the expanded text, so what is tested is the topic as it will be used. It needs the
    // prefix in result, so it must not be called before load has read it.
    std::string topicOf(const korvanekit::JsonNode& node) {
        std::string topic = expandTopic(result.topicPrefix, node.asString());
        checkTopic(node, topic);
        return topic;
    }

    void readBroker(const korvanekit::JsonNode& node) {
        node.expectObject({"host", "port", "clientId", "keepalive", "tls", "username", "passwordFile",
                           "reconnect", "persistentSession"});
        BrokerSettings& broker = result.broker;
        broker.host = node.optionalString("host", broker.host);
        if (broker.host.empty()) {
            node.child("host").fail("the broker's host must not be empty");
        }
        // The port usual for MQTT over TLS becomes the default before an explicit port is read, so
        // the file's own port wins: tls alone gives 8883, tls with port 1884 gives 1884.
        if (node.has("tls")) {
            broker.port = 8883;
        }
        if (node.has("port")) {
            broker.port =
                static_cast<int>(positiveInteger(node.child("port"), "port", "(a TCP port)", 65535));
        }
        broker.clientId = node.optionalString("clientId", broker.clientId);
        // MQTT sends the client id behind a two-byte length, hence the upper bound. The keepalive
        // below is a two-byte field too and has the same limit.
        if (broker.clientId.empty() || broker.clientId.size() > 65535) {
            node.child("clientId").fail("the client id must be from 1 to 65535 bytes");
        }
        if (node.has("keepalive")) {
            broker.keepaliveS =
                static_cast<int>(positiveInteger(node.child("keepalive"), "keepalive", "seconds", 65535));
            // Values from 1 to 4 are refused here. Zero, which in MQTT turns the keepalive off,
            // has already been refused by positiveInteger.
            if (broker.keepaliveS < 5) {
                node.child("keepalive").fail("the keepalive must be at least 5 seconds");
            }
        }
        broker.persistentSession = node.optionalBool("persistentSession", broker.persistentSession);
        broker.username = node.optionalString("username", "");
        if (node.has("passwordFile")) {
            korvanekit::JsonNode file = node.child("passwordFile");
            // A credential reference has to be recognised first, since pathOf would take it for a
            // relative path and put the gateway file's directory before it.
            broker.passwordFile = isCredentialReference(file.asString()) ? credentialOf(file) : pathOf(file);
        }
        // MQTT 3.1.1 does not allow a password without a username. The reverse passes: a username
        // may stand alone.
        if (!broker.passwordFile.empty() && broker.username.empty()) {
            node.child("passwordFile").fail("a password file needs a username");
        }
        if (node.has("tls")) {
            korvanekit::JsonNode tlsNode = node.child("tls");
            tlsNode.expectObject({"caFile", "certFile", "keyFile", "insecureSkipVerify"});
            TlsSettings tls;
            tls.caFile = pathOf(tlsNode.child("caFile"));
            if (tlsNode.has("certFile")) {
                tls.certFile = pathOf(tlsNode.child("certFile"));
            }
            if (tlsNode.has("keyFile")) {
                tls.keyFile = pathOf(tlsNode.child("keyFile"));
            }
            // True when exactly one of the two is given. An empty string can only mean that the
            // key is absent, because pathOf refuses an empty path.
            if (tls.certFile.empty() != tls.keyFile.empty()) {
                tlsNode.fail("a client certificate needs both certFile and keyFile");
            }
            // The file's flag is the opposite of the setting: leaving it out keeps verification of
            // the server on.
            tls.verifyServer = !tlsNode.optionalBool("insecureSkipVerify", false);
            broker.tls = tls;
        }
        if (node.has("reconnect")) {
            korvanekit::JsonNode reconnect = node.child("reconnect");
            reconnect.expectObject({"minDelay", "maxDelay"});
            if (reconnect.has("minDelay")) {
                broker.reconnectMinS =
                    static_cast<int>(positiveInteger(reconnect.child("minDelay"), "delay", "seconds", 3600));
            }
            if (reconnect.has("maxDelay")) {
                broker.reconnectMaxS =
                    static_cast<int>(positiveInteger(reconnect.child("maxDelay"), "delay", "seconds", 3600));
            }
            // Compared after both keys, so a missing one counts with its default. A file that
            // raises only minDelay above the default maxDelay is refused until it gives a maxDelay
            // as well.
            if (broker.reconnectMaxS < broker.reconnectMinS) {
                reconnect.fail("the maxDelay must not be below the minDelay");
            }
        }
    }

    // The host variable a binding names: one the configuration makes, of an integer type.
    std::string variableOf(const korvanekit::JsonNode& binding, const char* key = "variable") {
        return bindableVariable(binding.child(key), config);
    }

    // Inputs and commands write the host: one writer per variable and per topic.
    void claimWrite(const korvanekit::JsonNode& binding, const std::string& variable, const std::string& topic) {
        // emplace leaves an existing entry alone and returns it, so on a clash
        // byVariable.first->second is the path of the binding that claimed the variable first.
        auto byVariable = writers.emplace(variable, binding.path());
        if (!byVariable.second) {
            binding.child("variable")
                .fail("the variable \"" + variable + "\" is already written by " + byVariable.first->second);
        }
        claimTopic(binding.child("topic"), topic, "bound at " + binding.path());
    }

    // One owner per topic, whatever its role: an output on an input's topic
    // would come back as the sensor's value, one on the status topic would
    // stand for the gateway's own state. owner: what the topic is to the
    // gateway, for a refusal of a second claim.
    void claimTopic(const korvanekit::JsonNode& node, const std::string& topic, const std::string& owner) {
        // Measured here because the callers have added their suffixes by now. A command topic of
        // 65,533 bytes would itself fit, but with "/set" it comes to 65,537 and is refused.
        if (topic.size() > MQTT_TOPIC_MOST_BYTES) {
            node.fail("the topic \"" + topic.substr(0, 40) + "…\" is " + std::to_string(topic.size()) +
                      " bytes long with the prefix and what the gateway adds to it; MQTT takes at most 65,535");
        }
        auto claimed = owners.emplace(topic, owner);
        if (!claimed.second) {
            node.fail("the topic \"" + topic + "\" is already " + claimed.first->second);
        }
    }

    // Shared by inputs and commands. The limits the configuration declares go into hostMin and
    // hostMax, apart from min and max, which readCommand fills from the binding itself; a limit
    // not declared leaves its field unset.
    PayloadRule ruleFor(const korvanekit::JsonNode& binding, const std::string& variable) {
        PayloadRule rule;
        rule.type = config.typeAt(variable);
        const korvanekit::DeclaredLimits* limits = config.limitsOf(variable);
        if (limits != nullptr) {
            if (limits->min) {
                rule.hostMin = limits->min;
            }
            if (limits->max) {
                rule.hostMax = limits->max;
            }
        }
        if (binding.has("pointer")) {
            korvanekit::JsonNode pointer = binding.child("pointer");
            rule.pointer = pointer.asString();
            try {
                // Built only for its constructor, which throws on bad syntax; the object is then
                // dropped and the rule keeps the text.
                nlohmann::json::json_pointer check(rule.pointer);
            } catch (const std::exception&) {
                pointer.fail("\"" + rule.pointer + "\" is not a JSON pointer (it starts with \"/\")");
            }
            // Needs its own test, because the empty string is a valid JSON pointer to the whole
            // document and the constructor above accepts it.
            if (rule.pointer.empty()) {
                pointer.fail("the pointer must not be empty; leave it out for a plain number");
            }
        }
        const korvanekit::Scaling scaling = korvanekit::Scaling::read(binding);
        rule.scale = scaling.scale();
        rule.offset = scaling.offset();
        return rule;
    }

    void readInput(const korvanekit::JsonNode& node) {
        node.expectObject({"variable", "topic", "pointer", "scale", "offset", "staleAfter", "errorVariable",
                           "errorCode", "okCode"});
        InputBinding input;
        input.variable = variableOf(node);
        input.topic = topicOf(node.child("topic"));
        input.path = node.path();
        input.rule = ruleFor(node, input.variable);
        claimWrite(node, input.variable, input.topic);
        if (node.has("staleAfter")) {
            input.staleAfterMs = secondsAsMs(node.child("staleAfter"));
            input.errorVariable = variableOf(node, "errorVariable");
            zobase::Type type = config.typeAt(input.errorVariable);
            // Both codes are checked against the error variable's type, not the input's, since
            // that is the variable they are meant for.
            input.errorCode = codeOf(node.child("errorCode"), type);
            input.okCode = node.has("okCode") ? codeOf(node.child("okCode"), type) : 0;
            // The error variable is written too, so it takes a place among the writers. Two inputs
            // cannot share one, and because claimWrite ran first, an input that names its own
            // variable here is refused with its own path in the message.
            auto byVariable = writers.emplace(input.errorVariable, node.path());
            if (!byVariable.second) {
                node.child("errorVariable")
                    .fail("the variable \"" + input.errorVariable + "\" is already written by " +
                          byVariable.first->second);
            }
        } else {
            // Without staleAfter these keys are never read, so they are refused rather than
            // silently dropped.
            for (const char* key : {"errorVariable", "errorCode", "okCode"}) {
                if (node.has(key)) {
                    node.child(key).fail(std::string(key) + " needs staleAfter");
                }
            }
        }
        result.inputs.push_back(input);
    }

    // The range comes from the variable's type: for an unsigned 8-bit one, 300 is above 255 and is
    // refused, while 255 itself passes.
    static long long codeOf(const korvanekit::JsonNode& node, zobase::Type type) {
        if (!node.raw().is_number_integer()) {
            node.fail("an error code is a whole number");
        }
        long long code = node.asInteger();
        if (code < lowestOf(type) || code > highestOf(type)) {
            node.fail("the code " + std::to_string(code) + " does not fit a " +
                      zobase::getTypeAsString(type));
        }
        return code;
    }

    // Claims its topic but not its variable, because publishing only reads the host. One variable
    // may thus go out on several topics, and a variable written by an input or command may also be
    // an output.
    void readOutput(const korvanekit::JsonNode& node) {
        node.expectObject({"variable", "topic", "retain", "qos", "scale", "offset", "every"});
        OutputBinding output;
        output.variable = variableOf(node);
        output.topic = topicOf(node.child("topic"));
        output.retain = node.optionalBool("retain", true);
        if (node.has("qos")) {
            korvanekit::JsonNode qos = node.child("qos");
            // The type test comes first, so asInteger is not reached for a value such as "1" or
            // 1.5.
            if (!qos.raw().is_number_integer() || qos.asInteger() < 0 || qos.asInteger() > 2) {
                qos.fail("the QoS is 0, 1 or 2");
            }
            output.qos = static_cast<int>(qos.asInteger());
        }
        const korvanekit::Scaling scaling = korvanekit::Scaling::read(node);
        output.scale = scaling.scale();
        output.offset = scaling.offset();
        if (node.has("every")) {
            output.everyMs = secondsAsMs(node.child("every"));
        }
        claimTopic(node.child("topic"), output.topic, "published at " + node.path());
        result.outputs.push_back(output);
    }

    // The mode names when the variable holds one of the mapper's modes in some instance.
    const korvane::mapper::ModeNames* modesOf(const std::string& variable) const {
        for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
            for (const korvane::mapper::ModeNames* modes :
                 {&korvane::mapper::VALUE_MODE_NAMES, &korvane::mapper::ERROR_MODE_NAMES}) {
                // An instance without this key bound gives an empty optional and is passed over.
                // The first match in instance order wins, the value mode before the error mode,
                // and the pointer returned is to a shared table, not a copy.
                boost::optional<std::string> bound = config.boundName(i, modes->key);
                if (bound && *bound == variable) {
                    return modes;
                }
            }
        }
        return nullptr;
    }

    void readCommand(const korvanekit::JsonNode& node) {
        node.expectObject({"variable", "topic", "scale", "offset", "min", "max", "step"});
        CommandBinding command;
        command.variable = variableOf(node);
        command.topic = topicOf(node.child("topic"));
        command.path = node.path();
        command.rule = ruleFor(node, command.variable);
        // A command takes two topics. For "plant/mode" this line claims "plant/mode/set", where
        // new values come in, and the claim at the end takes "plant/mode", where the state is
        // published; command.topic keeps the form without the suffix.
        claimWrite(node, command.variable, command.topic + "/set");
        if (const korvane::mapper::ModeNames* modes = modesOf(command.variable)) {
            // The names replace whatever the rule held, and only for a variable bound as a mode;
            // for others modeNames stays as ruleFor left it.
            command.rule.modeNames.assign(std::begin(modes->names), std::end(modes->names));
        }
        if (node.has("min")) {
            command.rule.min = node.child("min").asNumber();
        }
        if (node.has("max")) {
            command.rule.max = node.child("max").asNumber();
        }
        if (node.has("step")) {
            command.rule.step = node.child("step").asNumber();
        }
        // The first test lets a missing step through. The negated comparison refuses zero and
        // negative steps, and would refuse a value that does not compare at all.
        if (command.rule.step && !(*command.rule.step > 0)) {
            node.child("step").fail("the step must be above 0");
        }
        // Checked only when the binding gives both bounds. Equal bounds pass and leave a single
        // permitted value.
        if (command.rule.min && command.rule.max && *command.rule.max < *command.rule.min) {
            node.child("max").fail("the max is below the min");
        }
        claimTopic(node.child("topic"), command.topic, "published at " + node.path());
        result.commands.push_back(command);
    }

    // Held by reference, as is the configuration below, so both must outlive the Loader.
    const korvanekit::JsonDocument& document;
    const korvanekit::LoadedConfig& config;
    korvanekit::JsonNode root;
    // Also working state during the load: pathOf reads fileName and topicOf reads topicPrefix from
    // it.
    GatewayFile result;
    std::map<std::string, std::string> writers; // variable -> binding's path
    std::map<std::string, std::string> owners; // topic -> what it is to the gateway
};

} // namespace

// The Loader is a temporary, so each call starts with empty claim maps, and the GatewayFile is
// returned by value before the Loader goes.
GatewayFile loadGatewayFile(const korvanekit::JsonDocument& document,
                            const korvanekit::LoadedConfig& config) {
    return Loader(document, config).load();
}

} // namespace korvanegw
