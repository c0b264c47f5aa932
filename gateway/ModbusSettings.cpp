/*
 * Turns the gateway file's Modbus section into the register server's settings and the list of
 * devices to poll. readModbusSettings() is the way in: it first has readDevices() check the points
 * against the variables that inputs and commands already write, then reads the server's entries
 * and checks each register against those before it. The first problem ends the reading with a
 * message at the offending JSON node. wordsOf() and Ipv4Network::contains() also serve the poller
 * and the server while they run.
 */
#include "gateway/ModbusSettings.h"

#include <arpa/inet.h>

#include <map>
#include <set>

#include "gateway/DigitValue.h"
#include "gateway/GatewayFile.h"
#include "gateway/RegisterValue.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/Milliseconds.h"

namespace korvanegw {

using korvanekit::JsonNode;

namespace {

struct TypeEntry {
    const char* name;
    RegisterType type;
};
// Read in both directions, from name to type and back. A new type also needs its size in wordsOf()
// and its name in the two error messages below that spell the list out.
const TypeEntry TYPES[] = {{"int16", RegisterType::INT16},     {"uint16", RegisterType::UINT16},
                           {"int32", RegisterType::INT32},     {"uint32", RegisterType::UINT32},
                           {"float32", RegisterType::FLOAT32}, {"int64", RegisterType::INT64},
                           {"uint64", RegisterType::UINT64}};

// The kind is tested before the range, so 1.5 or a string fails here too. The cast relies on the
// callers' bounds fitting an int.
int wholeIn(const JsonNode& node, const char* what, long long least, long long most) {
    if (!node.raw().is_number_integer() || node.asInteger() < least || node.asInteger() > most) {
        node.fail(std::string("the ") + what + " is a whole number from " + std::to_string(least) + " to " +
                  std::to_string(most));
    }
    return static_cast<int>(node.asInteger());
}

Ipv4Network networkOf(const JsonNode& node) {
    const std::string text = node.asString();
    const std::size_t slash = text.find('/');
    const std::string host = text.substr(0, slash);
    Ipv4Network network;
    in_addr address{};
    bool good = ::inet_pton(AF_INET, host.c_str(), &address) == 1;
    if (good && slash != std::string::npos) {
        const std::string length = text.substr(slash + 1);
        // The order keeps std::stoi from throwing: when it runs, the text is one or two digits. So
        // +8 fails the digit test, and 99 the comparison with 32.
        good = !length.empty() && length.size() <= 2 &&
               length.find_first_not_of("0123456789") == std::string::npos && std::stoi(length) <= 32;
        network.prefixLength = good ? std::stoi(length) : 0;
    }
    if (!good) {
        node.fail("\"" + text + "\" is not an IPv4 network (ADDRESS or ADDRESS/LENGTH, as 10.1.0.0/16)");
    }
    // Shifting a 32-bit value by 32 is undefined, so length 0 gets its mask by hand: 0, which
    // matches every address.
    const std::uint32_t mask = network.prefixLength == 0 ? 0 : ~0u << (32 - network.prefixLength);
    network.address = ntohl(address.s_addr) & mask;
    return network;
}

} // namespace

bool Ipv4Network::contains(std::uint32_t peer) const {
    const std::uint32_t mask = prefixLength == 0 ? 0 : ~0u << (32 - prefixLength);
    return (peer & mask) == address;
}

// A register holds 16 bits, so a 32-bit value spans 2 and a 64-bit value 4. The range and overlap
// checks below and the poller's read length rest on this.
unsigned wordsOf(RegisterType type) {
    switch (type) {
    case RegisterType::INT16:
    case RegisterType::UINT16:
        return 1;
    case RegisterType::INT32:
    case RegisterType::UINT32:
    case RegisterType::FLOAT32:
        return 2;
    case RegisterType::INT64:
    case RegisterType::UINT64:
        return 4;
    }
    return 1;
}

const char* typeName(RegisterType type) {
    for (const TypeEntry& entry : TYPES) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "?";
}

const char* tableName(RegisterTable table) { return table == RegisterTable::HOLDING ? "holding" : "input"; }

const char* orderName(WordOrder order) { return order == WordOrder::BIG ? "big" : "little"; }

namespace {

// Without "type" the text is int16, which the table holds, so only a type written in the file can
// fail. fail() must not return, as no value follows it.
RegisterType typeOf(const JsonNode& entry) {
    const std::string text = entry.optionalString("type", "int16");
    for (const TypeEntry& candidate : TYPES) {
        if (text == candidate.name) {
            return candidate.type;
        }
    }
    entry.child("type").fail("the type \"" + text + "\" is none of int16, uint16, int32, uint32, float32, int64, uint64");
}

WordOrder orderOf(const JsonNode& entry) {
    const std::string order = entry.optionalString("wordOrder", "big");
    if (order != "big" && order != "little") {
        entry.child("wordOrder").fail("the word order is \"big\" (high word first) or \"little\"");
    }
    return order == "big" ? WordOrder::BIG : WordOrder::LITTLE;
}

long long codeOf(const JsonNode& node, zobase::Type type) {
    if (!node.raw().is_number_integer() || node.asInteger() < lowestOf(type) || node.asInteger() > highestOf(type)) {
        node.fail(std::string("an error code is a whole number that fits a ") + zobase::getTypeAsString(type));
    }
    return node.asInteger();
}

// Appends one ModbusDevice per list element. writers maps each host variable to the path of the
// entry that writes it; it grows with each point, so clashes are found across devices as well as
// with inputs and commands.
void readDevices(const JsonNode& list, const korvanekit::LoadedConfig& config, std::map<std::string, std::string>& writers,
                 std::vector<ModbusDevice>& devices) {
    list.expectArray();
    auto claim = [&writers](const JsonNode& node, const std::string& variable, const std::string& path) {
        // Two sources for one variable would overwrite each other. emplace leaves an existing
        // entry alone, so placed.first is the earlier writer, whose path goes into the message.
        auto placed = writers.emplace(variable, path);
        if (!placed.second) {
            node.fail("the variable \"" + variable + "\" is already written by " + placed.first->second);
        }
    };
    for (std::size_t d = 0; d < list.size(); ++d) {
        const JsonNode node = list.element(d);
        node.expectObject({"host", "port", "unitId", "period", "timeout", "points"});
        ModbusDevice device;
        device.host = node.child("host").asString();
        if (device.host.empty()) {
            node.child("host").fail("the device's host must not be empty");
        }
        if (node.has("port")) device.port = wholeIn(node.child("port"), "port", 1, 65535);
        if (node.has("unitId")) device.unitId = wholeIn(node.child("unitId"), "unit id", 0, 255);
        if (node.has("period")) device.periodMs = korvanekit::readMilliseconds(node.child("period"), false);
        if (node.has("timeout")) device.timeoutMs = korvanekit::readMilliseconds(node.child("timeout"), false);
        if (device.timeoutMs > device.periodMs) {
            node.child("timeout").fail("the timeout must not be longer than the period");
        }
        const JsonNode points = node.child("points");
        points.expectArray();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const JsonNode entry = points.element(i);
            entry.expectObject({"variable", "function", "address", "type", "wordOrder", "scale", "offset",
                                "staleAfter", "errorVariable", "errorCode", "okCode"});
            ModbusPoint point;
            point.path = entry.path();
            point.variable = bindableVariable(entry.child("variable"), config);
            claim(entry.child("variable"), point.variable, point.path);
            const std::string function = entry.optionalString("function", "holding");
            // The index is cast to PointFunction, so the names must stand in the order of its
            // enumerators.
            const char* names[] = {"holding", "input", "coil", "discrete"};
            bool known = false;
            for (int f = 0; f < 4; ++f) {
                if (function == names[f]) {
                    point.function = static_cast<PointFunction>(f);
                    known = true;
                }
            }
            if (!known) {
                entry.child("function").fail("the function is holding, input, coil or discrete");
            }
            point.type = typeOf(entry);
            point.order = orderOf(entry);
            const JsonNode address = entry.child("address");
            point.address = static_cast<unsigned>(wholeIn(address, "address (0-based, as on the wire)", 0, 65535));
            const bool bits = point.function == PointFunction::COIL || point.function == PointFunction::DISCRETE;
            // A coil or discrete input is a single bit, so only registers are checked for length:
            // an int32 at 65534 ends at 65535 and passes, while at 65535 it would need 65536 and
            // fails.
            if (!bits && point.address + wordsOf(point.type) - 1 > 65535) {
                address.fail("the value runs past the last register, 65535");
            }
            long double scale = 1, offset = 0;
            if (entry.has("scale")) {
                scale = entry.child("scale").asNumber();
                if (scale == 0) entry.child("scale").fail("the scale must not be 0");
            }
            if (entry.has("offset")) offset = entry.child("offset").asNumber();
            point.rule.type = config.typeAt(point.variable);
            const korvanekit::DeclaredLimits* limits = config.limitsOf(point.variable);
            if (limits != nullptr) {
                point.rule.hostMin = limits->min;
                point.rule.hostMax = limits->max;
            }
            // The file's pair leads from the variable to the register, register = value * scale +
            // offset, and the poller needs the way back, so the rule gets the inverse. With scale
            // 10 and offset 5 that is 0.1 and -0.5: register 205 gives 205 * 0.1 - 0.5 = 20. A
            // scale of 0 was refused above because of this division.
            point.rule.scale = 1 / scale;
            point.rule.offset = -offset / scale;
            // Names the point in the poller's log lines and forms its throttle key there, as in
            // "plc1:502 unit 1 holding 40".
            point.what = device.host + ":" + std::to_string(device.port) + " unit " + std::to_string(device.unitId) +
                         " " + function + " " + std::to_string(point.address);
            // The error variable and its codes are read only along with staleAfter. The error
            // variable is claimed too, so two points cannot share one, nor can it be a variable
            // that an input or a command writes.
            if (entry.has("staleAfter")) {
                point.staleAfterMs = korvanekit::readMilliseconds(entry.child("staleAfter"), false);
                point.errorVariable = bindableVariable(entry.child("errorVariable"), config);
                claim(entry.child("errorVariable"), point.errorVariable, point.path);
                const zobase::Type type = config.typeAt(point.errorVariable);
                point.errorCode = codeOf(entry.child("errorCode"), type);
                point.okCode = entry.has("okCode") ? codeOf(entry.child("okCode"), type) : 0;
            }
            device.points.push_back(point);
        }
        devices.push_back(device);
    }
}

} // namespace

// commands and inputs must be complete by now: both feed the clash checks, and register bindings
// keep indexes into commands. devices is filled in place, while the server's settings are
// returned.
ModbusServerSettings readModbusSettings(const JsonNode& node, const korvanekit::LoadedConfig& config,
                                        const std::vector<CommandBinding>& commands,
                                        const std::vector<InputBinding>& inputs, std::vector<ModbusDevice>& devices) {
    node.expectObject({"server", "devices"});
    ModbusServerSettings settings;
    if (node.has("devices")) {
        std::map<std::string, std::string> writers;
        for (const InputBinding& input : inputs) {
            writers.emplace(input.variable, input.path);
            if (!input.errorVariable.empty()) writers.emplace(input.errorVariable, input.path);
        }
        for (const CommandBinding& command : commands) {
            writers.emplace(command.variable, command.path);
        }
        readDevices(node.child("devices"), config, writers, devices);
    }
    // The devices are read before this return, so a gateway may poll devices without serving
    // registers.
    if (!node.has("server")) {
        return settings;
    }
    const JsonNode server = node.child("server");
    server.expectObject({"listen", "port", "unitId", "allow", "maxConnections", "registers"});
    settings.enabled = true;
    settings.listen = server.optionalString("listen", settings.listen);
    // Only the form is tested, so a host name is refused; whether the address is this machine's
    // shows when the server binds it.
    in_addr probe{};
    if (::inet_pton(AF_INET, settings.listen.c_str(), &probe) != 1) {
        server.child("listen").fail("listen on an IPv4 address of this machine (127.0.0.1 unless the controls "
                                    "network's own)");
    }
    if (server.has("port")) {
        settings.port = wholeIn(server.child("port"), "port", 1, 65535);
    }
    if (server.has("unitId")) {
        settings.unitId = wholeIn(server.child("unitId"), "unit id", 0, 255);
    }
    if (server.has("maxConnections")) {
        settings.maxConnections = wholeIn(server.child("maxConnections"), "connection limit", 1, 256);
    }
    if (server.has("allow")) {
        const JsonNode allow = server.child("allow");
        allow.expectArray();
        for (std::size_t i = 0; i < allow.size(); ++i) {
            settings.allow.push_back(networkOf(allow.element(i)));
        }
    } else {
        Ipv4Network loopback;
        loopback.address = 0x7f000000;
        loopback.prefixLength = 8;
        settings.allow.push_back(loopback);
    }

    std::map<std::string, int> commandOf;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        commandOf.emplace(commands[i].variable, static_cast<int>(i));
    }
    // Every register's owner, to refuse overlaps by the entry already there.
    std::map<std::pair<int, unsigned>, std::string> owners;
    // Command index to the path of its holding entry, so that a command is bound to at most one.
    std::map<int, std::string> boundCommands;
    const JsonNode registers = server.child("registers");
    registers.expectArray();
    for (std::size_t i = 0; i < registers.size(); ++i) {
        const JsonNode entry = registers.element(i);
        entry.expectObject(
            {"variable", "table", "address", "type", "wordOrder", "scale", "offset", "unit", "description"});
        RegisterBinding binding;
        binding.path = entry.path();
        const JsonNode variable = entry.child("variable");
        binding.variable = bindableVariable(variable, config);
        const std::string table = entry.optionalString("table", "holding");
        if (table != "holding" && table != "input") {
            entry.child("table").fail("the table is \"holding\" or \"input\"");
        }
        binding.table = table == "holding" ? RegisterTable::HOLDING : RegisterTable::INPUT;
        const std::string typeText = entry.optionalString("type", "int16");
        bool known = false;
        for (const TypeEntry& candidate : TYPES) {
            if (typeText == candidate.name) {
                binding.type = candidate.type;
                known = true;
            }
        }
        if (!known) {
            entry.child("type").fail("the type \"" + typeText +
                                     "\" is none of int16, uint16, int32, uint32, float32, int64, uint64");
        }
        const std::string order = entry.optionalString("wordOrder", "big");
        if (order != "big" && order != "little") {
            entry.child("wordOrder").fail("the word order is \"big\" (high word first) or \"little\"");
        }
        binding.order = order == "big" ? WordOrder::BIG : WordOrder::LITTLE;
        const JsonNode address = entry.child("address");
        binding.address = static_cast<unsigned>(wholeIn(address, "address (0-based, as on the wire)", 0, 65535));
        const unsigned words = wordsOf(binding.type);
        if (binding.address + words - 1 > 65535) {
            address.fail("the " + typeText + " at " + std::to_string(binding.address) +
                         " runs past the last register, 65535");
        }
        // Claims every register the value spans, not only the first: a float32 at 10 takes 10 and
        // 11, so an int16 at 11 is refused. The table is part of the key, so holding 10 and input
        // 10 do not clash.
        for (unsigned w = 0; w < words; ++w) {
            auto placed = owners.emplace(std::make_pair(static_cast<int>(binding.table), binding.address + w),
                                         binding.path);
            if (!placed.second) {
                address.fail("the " + table + " register " + std::to_string(binding.address + w) +
                             " is already bound at " + placed.first->second);
            }
        }
        if (entry.has("scale")) {
            binding.scale = entry.child("scale").asNumber();
            if (binding.scale == 0) {
                entry.child("scale").fail("the scale must not be 0");
            }
        }
        if (entry.has("offset")) {
            binding.offset = entry.child("offset").asNumber();
        }
        // The variable's declared range must have a register value, or a read would fail in the field.
        // A variable without declared limits is not held to its type's whole range: a value past the
        // register's is answered with exception 4 when read.
        const korvanekit::DeclaredLimits* limits = config.limitsOf(binding.variable);
        if (limits != nullptr) {
            // probe only receives the encoding; the return value tells whether the number fits.
            // Two ends are enough, because value * scale + offset is linear and whatever lies
            // between them lands between their results. A maximum of 4000 with scale 10 becomes
            // 40000: too much for an int16, which ends at 32767, but within a uint16.
            RegisterWords probe{};
            for (const auto& end : {std::make_pair("min", limits->min), std::make_pair("max", limits->max)}) {
                if (end.second &&
                    !encodeRegister(binding.type, binding.order, digitOf(*end.second) * binding.scale + binding.offset,
                                    probe)) {
                    entry.child("type").fail("a " + typeText + " cannot hold the " + end.first + " " +
                                             formatNumber(digitOf(*end.second)) + " of " + binding.variable +
                                             " after scale and offset; give a wider type");
                }
            }
        }
        binding.unit = entry.optionalString("unit", "");
        binding.description = entry.optionalString("description", "");
        auto command = commandOf.find(binding.variable);
        // Modbus has no function that writes input registers, so a command's variable in the input
        // table is there for reading and does not count as the command's binding.
        if (command != commandOf.end() && binding.table == RegisterTable::HOLDING) {
            auto bound = boundCommands.emplace(command->second, binding.path);
            if (!bound.second) {
                variable.fail("the command \"" + binding.variable + "\" is already bound at " +
                              bound.first->second);
            }
            // An index into commands, good only while that list keeps its order.
            binding.command = command->second;
        }
        settings.registers.push_back(binding);
    }
    return settings;
}

} // namespace korvanegw
