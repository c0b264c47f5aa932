/*
 * Binds gateway documents to a loaded configuration and checks both what comes out and, for bad
 * documents, how the refusal is worded. All but one of the tests go through load(), which takes
 * one of two parsed examples, as it stands or edited in memory, serialises it and parses it again
 * under a chosen name. That name is the base for relative paths and the start of refusal messages.
 * The examples are parsed once and shared as const, so a test edits its own copy. The two refusal
 * tests run tables of single edits, each applied to a fresh copy.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SimulatorProcess.h"
#include "gateway/DigitValue.h"
#include "gateway/GatewayFile.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"

namespace {

using nlohmann::json;

// The two belong together: the variable names in the example's bindings are looked up in this
// configuration.
struct Loaded {
    korvanekit::LoadedConfig config;
    json example;
};

// The lambda runs on the first call only and the result lives until the program ends, so the
// references handed out stay valid. If reading or parsing throws, the static stays uninitialised
// and the next call tries again.
const Loaded& defaults() {
    static const Loaded loaded = [] {
        Loaded l;
        korvanekit::JsonDocument config =
            korvanekit::JsonDocument::fromFile(simtest::examplePath("default-config.json"));
        l.config = korvanekit::loadConfig(config);
        l.example = json::parse(simtest::readFile(simtest::examplePath("default-gateway.json")));
        return l;
    }();
    return loaded;
}

// Serialising and parsing again sends an edited document through the same JsonDocument input as
// real text. The folder of the default name, /etc/korvane, is what relative paths are resolved
// against. An InputError is not caught here, so a refusal fails a test that expects acceptance.
korvanegw::GatewayFile load(const json& document, const std::string& name = "/etc/korvane/gateway.json") {
    korvanekit::JsonDocument parsed(name, document.dump());
    return korvanegw::loadGatewayFile(parsed, defaults().config);
}

TEST(GatewayFile, TheExampleBindsTheDefaultConfiguration) {
    korvanegw::GatewayFile file = load(defaults().example);
    EXPECT_EQ("korvane/demo/status", file.statusTopic);
    EXPECT_EQ(1000, file.periodMs); // 1 s
    // An assertion that stops the test, since the lines below index into the vector.
    ASSERT_EQ(1u, file.inputs.size());
    EXPECT_EQ("korvane/demo/room1/temperature", file.inputs[0].topic);
    EXPECT_EQ(30000, file.inputs[0].staleAfterMs);
    EXPECT_FALSE(file.inputs[0].rule.hostMin); // the sensor's description has no limits
    ASSERT_EQ(3u, file.commands.size());
    EXPECT_TRUE(file.commands[0].rule.modeNames.empty());
    EXPECT_EQ(-50, korvanegw::digitOf(*file.commands[1].rule.hostMin)); // the calibration's described min
    EXPECT_EQ((std::vector<std::string>{"follow", "manual", "hold"}), file.commands[2].rule.modeNames);
    EXPECT_EQ("127.0.0.1", file.broker.host); // loopback unless the file says otherwise
}

TEST(GatewayFile, RelativePathsStandBesideTheFile) {
    json document = defaults().example;
    // A passwordFile without a username is refused, so the two are set together.
    document["broker"]["username"] = "gw";
    document["broker"]["passwordFile"] = "gw.pass";
    // The TLS default applies only when the document gives no port; one left in place would be
    // used instead of 8883.
    document["broker"].erase("port");
    document["broker"]["tls"] = {
        {"caFile", "/etc/ssl/ca.crt"}, {"certFile", "certs/me.crt"}, {"keyFile", "me.key"}};
    korvanegw::GatewayFile file = load(document);
    // A relative path is joined to the document's folder and keeps its own subfolders, as
    // certs/me.crt does; the absolute caFile stays as written.
    EXPECT_EQ("/etc/korvane/gw.pass", file.broker.passwordFile);
    EXPECT_EQ("/etc/ssl/ca.crt", file.broker.tls->caFile);
    EXPECT_EQ("/etc/korvane/certs/me.crt", file.broker.tls->certFile);
    EXPECT_EQ(8883, file.broker.port); // TLS without a port: MQTT's TLS port
    // The document says nothing of verification, so this pins the default: on.
    EXPECT_TRUE(file.broker.tls->verifyServer);
}

TEST(GatewayFile, RefusalsNameTheFileThePlaceAndTheProblem) {
    // One edit per row. Worked lengths for the last row: "~" stands for korvane/demo, so "~/"
    // becomes 13 bytes; with 65535 - 16 = 65519 letters the topic has 65532 bytes and would fit,
    // but its "/set" makes 65536, one too many. For the period, 0.0015 s is 1.5 ms and not whole,
    // while 3600.001 s is a whole 3600001 ms but above the limit.
    const struct {
        const char* pointer; // edited; null value deletes
        json value;
        // Where the refusal must point, which can differ from the edited place. When two bindings
        // clash, the one checked later is blamed: giving /inputs/0/errorVariable the variable of
        // the first command is reported at /commands/0/variable. Empty means the edit must be
        // accepted.
        const char* place;
        const char* says;
    } cases[] = {
        {"/colour", "red", "/colour", "unknown key \"colour\""},
        {"/period", 0, "/period", "more than 0"},
        {"/period", 0.0015, "/period", "whole milliseconds"},
        {"/period", 3600.001, "/period", "at most 3600 s"},
        {"/topicPrefix", "a/", "/topicPrefix", "must not be empty or end in"},
        {"/broker/port", 70000, "/broker/port", "from 1 to 65535"},
        {"/broker/keepalive", 2, "/broker/keepalive", "at least 5 seconds"},
        {"/broker/passwordFile", "p", "/broker/passwordFile", "needs a username"},
        {"/broker/tls", {{"caFile", "ca"}, {"certFile", "c"}}, "/broker/tls", "both certFile and keyFile"},
        {"/broker/tls", {{"certFile", "c"}}, "/broker/tls", "caFile"},
        {"/broker/reconnect", {{"minDelay", 10}, {"maxDelay", 5}}, "/broker/reconnect", "not be below"},
        {"/inputs/0/variable", "sensor.room9.t", "/inputs/0/variable",
         "makes no variable \"sensor.room9.t\""},
        {"/inputs/0/topic", "~/room1/+", "/inputs/0/topic", "wildcard"},
        {"/inputs/0/pointer", "temperature", "/inputs/0/pointer", "is not a JSON pointer"},
        {"/inputs/0/scale", 0, "/inputs/0/scale", "a scale of 0"},
        {"/inputs/0/staleAfter", -1, "/inputs/0/staleAfter", "more than 0"},
        {"/inputs/0/errorCode", 1.5, "/inputs/0/errorCode", "whole number"},
        {"/inputs/0/errorVariable", "room1.manual.t", "/commands/0/variable", "already written by /inputs/0"},
        {"/commands/0/topic", "~/room1/temperature/x", "", ""}, // distinct: accepted
        {"/commands/1/variable", "room1.manual.t", "/commands/1/variable", "already written by /commands/0"},
        {"/commands/0/step", 0, "/commands/0/step", "above 0"},
        {"/commands/0/max", 1, "/commands/0/max", "below the min"},
        {"/outputs/1/topic", "~/room1/t", "/outputs/1/topic", "already published at /outputs/0"},
        {"/outputs/0/qos", 3, "/outputs/0/qos", "0, 1 or 2"},
        {"/outputs/0/every", 0, "/outputs/0/every", "more than 0"},
        // One owner per topic: an output fed back as an input, a command or the gateway's status.
        {"/outputs/0/topic", "~/room1/temperature", "/outputs/0/topic", "already bound at /inputs/0"},
        {"/outputs/0/topic", "~/room1/manual/set", "/commands/0/topic", "set\" is already published at /outputs/0"},
        {"/outputs/0/topic", "~/room1/manual", "/commands/0/topic", "already published at /outputs/0"},
        {"/outputs/0/topic", "~/status", "/outputs/0/topic", "already the status topic"},
        {"/inputs/0/topic", "~/status/run", "/inputs/0/topic", "already the status topic's run"},
        {"/commands/0/topic", "~/status/counters", "/commands/0/topic", "already the status topic's counters"},
        {"/discovery/statusTopic", "korvane/demo/room1/temperature", "/discovery/statusTopic",
         "already bound at /inputs/0"},
        {"/outputs/0/topic", "~/" + std::string(70000, 'a'), "/outputs/0/topic", "MQTT takes at most 65,535"},
        // Its /set is what must fit.
        {"/commands/0/topic", "~/" + std::string(65535 - 16, 'a'), "/commands/0/topic",
         "65536 bytes long"},
    };
    for (const auto& c : cases) {
        json document = defaults().example;
        // Indexing with a JSON pointer creates a missing key, so the same line can add /colour or
        // replace an existing value.
        document[json::json_pointer(c.pointer)] = c.value;
        std::string why;
        // Only InputError counts as a refusal. Another exception type leaves the loop and fails
        // the test, with the remaining rows not run.
        try {
            load(document, "gw.json");
        } catch (const korvanekit::InputError& error) {
            why = error.what();
        }
        // For an accepted edit the message must have stayed empty; the checks below would fail on
        // it, hence the continue.
        if (std::string(c.place).empty()) {
            EXPECT_EQ("", why) << c.pointer;
            continue;
        }
        // Position 0, not merely found: the message has to begin with the document's name and the
        // place, as in "gw.json: /period: ".
        EXPECT_EQ(0u, why.find(std::string("gw.json: ") + c.place + ": ")) << c.pointer << ": " << why;
        EXPECT_NE(std::string::npos, why.find(c.says)) << c.pointer << ": " << why;
    }
}

// Calls loadGatewayFile directly, because load() always binds to the default configuration and
// this test needs one with a T_STRING variable.
TEST(GatewayFile, OnlyIntegerVariablesCanBeBound) {
    korvanekit::JsonDocument config("c.json", R"({"header": {"type": "Korvane", "version": "0.3.13.1413",
        "logicName": "x"}, "hostVariables": [{"name": "label", "type": "T_STRING", "default": "a"}], "instances": []})");
    // Kept outside the try, so that a refusal of the configuration itself cannot pass for the
    // expected refusal of the binding.
    korvanekit::LoadedConfig loaded = korvanekit::loadConfig(config);
    korvanekit::JsonDocument gateway("g.json", R"({"outputs": [{"variable": "label", "topic": "t"}]})");
    try {
        korvanegw::loadGatewayFile(gateway, loaded);
        // Reached only when nothing was thrown.
        FAIL() << "a T_STRING was bound";
    } catch (const korvanekit::InputError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what())
                                         .find("g.json: /outputs/0/variable: the variable "
                                               "\"label\" is a T_STRING"))
            << error.what();
    }
}

} // namespace

namespace {

// Parsed once, like defaults(), and bound by load() to the same default configuration.
const json& modbusExample() {
    static const json example = json::parse(simtest::readFile(simtest::examplePath("default-modbus-gateway.json")));
    return example;
}

TEST(GatewayFile, TheModbusExampleServesOutputsReadOnlyAndCommandsWritable) {
    korvanegw::GatewayFile file = load(modbusExample());
    ASSERT_TRUE(file.modbus.enabled);
    EXPECT_EQ("127.0.0.1", file.modbus.listen);
    EXPECT_EQ(1502, file.modbus.port);
    ASSERT_EQ(6u, file.modbus.registers.size());
    // The field is an index into file.commands, counted from 0, with -1 for a register that has no
    // command behind it.
    EXPECT_EQ(-1, file.modbus.registers[0].command); // an output
    EXPECT_EQ(0, file.modbus.registers[3].command);  // room1.manual.t, the first command
    EXPECT_FALSE(load(defaults().example).modbus.enabled);
}

TEST(GatewayFile, ModbusRefusalsNameThePlaceAndTheProblem) {
    const std::string r = "/modbus/server/registers/";
    // The strings are owned here because most are joined from r at run time; pointers into those
    // temporaries would dangle. Two rows show how a range is judged: at scale 1000 the min -50
    // becomes -50000, below the -32768 an int16 can hold, and the type is blamed although the
    // scale was edited. Address 65535 suits the one-register int16 but not register 3, whose value
    // needs more than one.
    const struct {
        std::string pointer;
        json value;
        // Devices share the rule of one writer per variable with the other sections, so a point
        // that writes room1.manual.t clashes with /commands/0.
        std::string place;
        std::string says;
    } cases[] = {
        {r + "1/address", 1, r + "1/address", "register 1 is already bound at " + r + "0"},
        {r + "4/address", 65535, r + "4/address", ""}, // an int16 on the last register: accepted
        {r + "3/address", 65535, r + "3/address", "runs past the last register"},
        {r + "3/address", -1, r + "3/address", "from 0 to 65535"},
        {r + "4/variable", "room1.manual.t", r + "4/variable", "already bound at " + r + "3"},
        {r + "0/type", "int8", r + "0/type", "none of int16"},
        {r + "4/type", "uint16", r + "4/type", "cannot hold the min -50 of room1.calib"},
        {r + "4/scale", 1000, r + "4/type", "cannot hold the min -50"},
        {r + "0/wordOrder", "middle", r + "0/wordOrder", "\"big\""},
        {r + "0/table", "coil", r + "0/table", "\"holding\" or \"input\""},
        {r + "0/variable", "nothing", r + "0/variable", "makes no variable"},
        {"/modbus/server/listen", "localhost", "/modbus/server/listen", "IPv4 address"},
        {"/modbus/server/allow/0", "10.0.0.0/33", "/modbus/server/allow/0", "not an IPv4 network"},
        {"/modbus/server/unitId", 256, "/modbus/server/unitId", "from 0 to 255"},
        {"/modbus/devices", {{{"host", "10.0.0.9"}, {"points", {{{"variable", "room1.manual.t"}, {"address", 0}}}}}},
         "/modbus/devices/0/points/0/variable", "already written by /commands/0"},
        {"/modbus/devices", {{{"host", "10.0.0.9"}, {"period", 0.5}, {"timeout", 1}, {"points", json::array()}}},
         "/modbus/devices/0/timeout", "not be longer than the period"},
        {"/modbus/devices", {{{"host", "10.0.0.9"}, {"points", {{{"variable", "room1.t.in"}, {"function", "fifo"}, {"address", 0}}}}}},
         "/modbus/devices/0/points/0/function", "holding, input, coil or discrete"},
    };
    for (const auto& c : cases) {
        json document = modbusExample();
        document[json::json_pointer(c.pointer)] = c.value;
        std::string why;
        try {
            load(document, "gw.json");
        } catch (const korvanekit::InputError& error) {
            why = error.what();
        }
        // Acceptance is marked by an empty says here; the place is filled in even for the accepted
        // row, unlike in the table above.
        if (c.says.empty()) {
            EXPECT_EQ("", why) << c.pointer;
            continue;
        }
        EXPECT_EQ(0u, why.find("gw.json: " + c.place + ": ")) << c.pointer << ": " << why;
        EXPECT_NE(std::string::npos, why.find(c.says)) << c.pointer << ": " << why;
    }
}

} // namespace
