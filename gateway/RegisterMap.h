#ifndef KORVANE_GATEWAY_REGISTER_MAP_H
#define KORVANE_GATEWAY_REGISTER_MAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/ModbusSettings.h"
#include "gateway/PayloadParser.h"
#include "gateway/RegisterValue.h"
#include "zobase/src/Variant.h"

namespace korvanegw {

// The registers of one cycle: each binding's words, or that its value did not fit its type.
struct RegisterImage {
    std::vector<RegisterWords> words;
    std::vector<char> fits;
};

struct RegisterWrite {
    std::size_t binding = 0;
    int command = 0; // GatewayFile::commands index
    zobase::Variant value; // in the command's variable's type, judged
};

// What one request comes to. exception 0: served (words read, or writes to
// apply); else the Modbus exception code, with the reason for the log.
struct RequestOutcome {
    std::uint8_t exception = 0;
    std::string reason;
    std::uint8_t function = 0;
    bool isWrite = false;
    std::vector<std::uint16_t> words; // a read's registers, from its first address on
    std::vector<RegisterWrite> writes;
};

enum ModbusException : std::uint8_t {
    ILLEGAL_FUNCTION = 1,
    ILLEGAL_ADDRESS = 2,
    ILLEGAL_VALUE = 3,
    SERVER_FAILURE = 4,
};

// The server's register map: how a request's PDU (function code and data,
// without the TCP header) maps to the plug-in's variables. Pure: no I/O and
// no lock; any thread may call judge on a map and an image nobody changes.
// Values are read and written whole: a range that cuts a multi-register
// value, or holds an unmapped address, is refused (exception 2).
class RegisterMap {
public:
    // rules: the command rules by GatewayFile::commands index (for the writable entries).
    RegisterMap(std::vector<RegisterBinding> bindings, std::vector<const PayloadRule*> commandRules);

    std::size_t size() const { return bindings.size(); }
    const RegisterBinding& binding(std::size_t i) const { return bindings[i]; }

    // host values, one per binding, in the map's order.
    RegisterImage imageOf(const std::vector<long double>& hostValues) const;
    // Never throws on any bytes.
    RequestOutcome judge(const std::uint8_t* pdu, std::size_t length, const RegisterImage& image) const;

private:
    RequestOutcome read(RegisterTable table, unsigned address, unsigned count, const RegisterImage& image) const;
    RequestOutcome write(std::uint8_t function, unsigned address, const std::vector<std::uint16_t>& values) const;
    // The entries that cover [address, address + count) exactly; false with the reason otherwise.
    bool cover(RegisterTable table, unsigned address, unsigned count, std::vector<std::size_t>& entries,
               std::string& reason) const;
    bool judgeWrite(std::size_t entry, const RegisterWords& words, RegisterWrite& write, std::string& reason) const;

    std::vector<RegisterBinding> bindings;
    std::vector<const PayloadRule*> rules;
    std::vector<std::int32_t> holdingOwner; // binding by address, -1 unmapped
    std::vector<std::int32_t> inputOwner;
};

} // namespace korvanegw

#endif
