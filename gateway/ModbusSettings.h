#ifndef KORVANE_GATEWAY_MODBUS_SETTINGS_H
#define KORVANE_GATEWAY_MODBUS_SETTINGS_H

#include <cstdint>
#include <string>
#include <vector>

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

unsigned wordsOf(RegisterType type);
const char* typeName(RegisterType type);
const char* tableName(RegisterTable table);
const char* orderName(WordOrder order);

// Reads the "modbus" section. A holding register bound to a command's
// variable is that command's Modbus face; any other entry is read-only.
// Refuses (JsonNode::fail) overlapping registers, addresses past 65535, a
// command bound to two registers and unknown or unbindable variables.
ModbusServerSettings readModbusSettings(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config,
                                        const std::vector<CommandBinding>& commands);

} // namespace korvanegw

#endif
