#ifndef KORVANE_GATEWAY_MODBUS_SETTINGS_H
#define KORVANE_GATEWAY_MODBUS_SETTINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/PayloadParser.h"

namespace korvanekit {
class JsonNode;
struct LoadedConfig;
} // namespace korvanekit

namespace korvanegw {

struct CommandBinding;
struct InputBinding;

enum class RegisterTable { HOLDING, INPUT };
enum class RegisterType { INT16, UINT16, INT32, UINT32, FLOAT32, INT64, UINT64 };
// BIG: the most significant word at the lowest address.
enum class WordOrder { BIG, LITTLE };

// One variable in the server's register map. The register's number is the
// host value * scale + offset, both ways, so one entry reads and writes alike.
// Addresses are 0-based, as on the wire.
struct RegisterBinding {
    std::string variable;
    std::string path; // JSON pointer in the gateway file
    RegisterTable table = RegisterTable::HOLDING;
    unsigned address = 0;
    RegisterType type = RegisterType::INT16;
    WordOrder order = WordOrder::BIG;
    long double scale = 1;
    long double offset = 0;
    std::string unit;
    std::string description;
    // Writable: the index of the command (GatewayFile::commands) whose checks
    // and slot a write shares; -1 for a read-only register.
    int command = -1;
};

struct Ipv4Network {
    std::uint32_t address = 0; // host byte order, masked
    int prefixLength = 32;
    bool contains(std::uint32_t peer) const;
};

struct ModbusServerSettings {
    bool enabled = false;
    std::string listen = "127.0.0.1"; // loopback unless the file says otherwise
    int port = 1502;
    int unitId = 1;
    int maxConnections = 8;
    std::vector<Ipv4Network> allow; // empty: loopback only (127.0.0.0/8)
    std::vector<RegisterBinding> registers;
};

enum class PointFunction { HOLDING, INPUT, COIL, DISCRETE };

// A field device's value bound to an input variable: register = host value *
// scale + offset, as on the server. Staleness as an MQTT input's.
struct ModbusPoint {
    std::string variable;
    std::string path;
    std::string what; // "host:port unit U holding 3", for the log
    PointFunction function = PointFunction::HOLDING;
    unsigned address = 0;
    RegisterType type = RegisterType::INT16; // registers only
    WordOrder order = WordOrder::BIG;
    PayloadRule rule; // the register's number to the host value, with the variable's limits
    long long staleAfterMs = 0;
    std::string errorVariable;
    long long errorCode = 0;
    long long okCode = 0;
};

struct ModbusDevice {
    std::string host;
    int port = 502;
    int unitId = 1;
    long long periodMs = 1000;
    long long timeoutMs = 1000;
    std::vector<ModbusPoint> points;
};

unsigned wordsOf(RegisterType type);
const char* typeName(RegisterType type);
const char* tableName(RegisterTable table);
const char* orderName(WordOrder order);

// Reads the "modbus" section. A holding register bound to a command's
// variable is that command's Modbus face; any other entry is read-only.
// Refuses (JsonNode::fail) overlapping registers, addresses past 65535, a
// command bound to two registers and unknown or unbindable variables.
// Devices' points write the host: a variable written by an input, a command
// or another point is refused.
ModbusServerSettings readModbusSettings(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config,
                                        const std::vector<CommandBinding>& commands,
                                        const std::vector<InputBinding>& inputs, std::vector<ModbusDevice>& devices);

} // namespace korvanegw

#endif
