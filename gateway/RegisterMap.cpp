/*
 * Answers Modbus requests against a fixed set of register bindings. judge checks the request's
 * shape and hands it to read or write; both call cover to turn the register range into whole
 * variables. Reads copy words from an image that imageOf has encoded beforehand, while writes are
 * decoded, converted back to the command's units and put to the same judgeNumber that payloads go
 * through. The accepted writes are only listed in the outcome: nothing is applied here, and the
 * map does not change after construction.
 */
#include "gateway/RegisterMap.h"

#include <cmath>
#include <limits>

#include "gateway/DigitValue.h"

namespace korvanegw {

namespace {

constexpr unsigned MAX_READ = 125;  // registers in one response
constexpr unsigned MAX_WRITE = 123; // registers in one write request

// Modbus sends the high byte first: 0x01 0x2C is 300.
unsigned word(const std::uint8_t* at) { return static_cast<unsigned>(at[0]) << 8 | at[1]; }

RequestOutcome refused(std::uint8_t function, std::uint8_t code, std::string reason) {
    RequestOutcome outcome;
    outcome.function = function;
    outcome.exception = code;
    outcome.reason = std::move(reason);
    return outcome;
}

} // namespace

// Each owner table holds, for each of the 65536 registers, the index of the binding that occupies
// it, or -1. at() throws std::out_of_range for a binding that would run past register 65535. The
// rules are kept as pointers, so they must outlive the map.
RegisterMap::RegisterMap(std::vector<RegisterBinding> b, std::vector<const PayloadRule*> commandRules)
    : bindings(std::move(b)), rules(std::move(commandRules)), holdingOwner(65536, -1), inputOwner(65536, -1) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        std::vector<std::int32_t>& owner = bindings[i].table == RegisterTable::HOLDING ? holdingOwner : inputOwner;
        for (unsigned w = 0; w < wordsOf(bindings[i].type); ++w) {
            owner.at(bindings[i].address + w) = static_cast<std::int32_t>(i);
        }
    }
}

RegisterImage RegisterMap::imageOf(const std::vector<long double>& hostValues) const {
    RegisterImage image;
    image.words.resize(bindings.size());
    // All start as not fitting, so a binding with no host value is answered with a failure by read
    // instead of with made-up words.
    image.fits.resize(bindings.size(), 0);
    for (std::size_t i = 0; i < bindings.size() && i < hostValues.size(); ++i) {
        const RegisterBinding& b = bindings[i];
        long double number = hostValues[i];
        if (b.scale != 1 || b.offset != 0) {
            number = number * b.scale + b.offset;
        }
        image.fits[i] = encodeRegister(b.type, b.order, number, image.words[i]) ? 1 : 0;
    }
    return image;
}

// Accepts a range only if it is made of whole variables with no gap, and appends their indices in
// address order. For a FLOAT32 in registers 100 and 101, a range starting at 101 or ending at 100
// is refused, so that a client never gets or sets half a value. An empty range would pass; read
// and judge turn a count of 0 away first. After a refusal, entries may hold the variables found so
// far.
bool RegisterMap::cover(RegisterTable table, unsigned address, unsigned count, std::vector<std::size_t>& entries,
                        std::string& reason) const {
    const std::vector<std::int32_t>& owner = table == RegisterTable::HOLDING ? holdingOwner : inputOwner;
    // Must come before the loop, as it keeps owner[at] within the table: address 65535 with count
    // 1 passes, with count 2 it does not.
    if (address + count > 65536) {
        reason = "the range runs past register 65535";
        return false;
    }
    unsigned at = address;
    while (at < address + count) {
        const std::int32_t entry = owner[at];
        if (entry < 0) {
            reason = std::string("no variable at ") + tableName(table) + " register " + std::to_string(at);
            return false;
        }
        const RegisterBinding& b = bindings[static_cast<std::size_t>(entry)];
        const unsigned end = b.address + wordsOf(b.type);
        if (b.address != at || end > address + count) {
            reason = std::string("the range cuts the ") + typeName(b.type) + " of " + b.variable + " at " +
                     tableName(table) + " register " + std::to_string(b.address);
            return false;
        }
        entries.push_back(static_cast<std::size_t>(entry));
        at = end;
    }
    return true;
}

RequestOutcome RegisterMap::read(RegisterTable table, unsigned address, unsigned count,
                                 const RegisterImage& image) const {
    const std::uint8_t function = table == RegisterTable::HOLDING ? 3 : 4;
    if (count < 1 || count > MAX_READ) {
        return refused(function, ILLEGAL_VALUE, "a read of " + std::to_string(count) + " registers (1 to 125)");
    }
    std::vector<std::size_t> entries;
    std::string reason;
    if (!cover(table, address, count, entries, reason)) {
        return refused(function, ILLEGAL_ADDRESS, reason);
    }
    RequestOutcome outcome;
    outcome.function = function;
    for (std::size_t entry : entries) {
        // One value that could not be encoded fails the whole read, even if the other variables in
        // the range are fine.
        if (entry >= image.fits.size() || !image.fits[entry]) {
            return refused(function, SERVER_FAILURE,
                           "the value of " + bindings[entry].variable + " does not fit its " +
                               typeName(bindings[entry].type));
        }
        for (unsigned w = 0; w < wordsOf(bindings[entry].type); ++w) {
            outcome.words.push_back(image.words[entry][w]);
        }
    }
    return outcome;
}

bool RegisterMap::judgeWrite(std::size_t entry, const RegisterWords& words, RegisterWrite& write,
                             std::string& reason) const {
    const RegisterBinding& b = bindings[entry];
    if (b.command < 0 || static_cast<std::size_t>(b.command) >= rules.size() || rules[b.command] == nullptr) {
        reason = "the register of " + b.variable + " is read-only";
        return false;
    }
    const PayloadRule& rule = *rules[b.command];
    const long double onWire = decodeRegister(b.type, b.order, words);
    // The command's own units, in which its min, max and step are given.
    auto commandUnits = [&](long double registerNumber) {
        // Undoes the two conversions in reverse order: register to host value, then host value to
        // command. With a register scale of 0.1, a command scale of 100 and no offsets, 215 on the
        // wire is 2150 in the host and 21.5 in the command's units.
        return ((registerNumber - b.offset) / b.scale - rule.offset) / rule.scale;
    };
    long double number = commandUnits(onWire);
    if (b.type == RegisterType::FLOAT32 && rule.step && std::isfinite(number)) {
        // A client can only send the float32 nearest to an allowed value: take that value.
        const long double base = rule.min ? *rule.min : 0;
        // With step 0.1, a client's 21.3 arrives as about 21.2999992, which is 212.99999 steps and
        // outside judgeNumber's tolerance. The nearest step, 21.3, converts back to the same
        // float32 and replaces it. 21.34 also lands on 21.3, but that is another float32, so it
        // stays as sent and the step refuses it.
        const long double allowed = base + std::round((number - base) / *rule.step) * *rule.step;
        const long double back = ((allowed * rule.scale + rule.offset) * b.scale) + b.offset;
        // The range test has to precede the cast, as converting a number beyond float's range is
        // undefined.
        if (std::fabs(back) <= std::numeric_limits<float>::max() &&
            static_cast<float>(back) == static_cast<float>(onWire)) {
            number = allowed;
        }
    }
    // A FLOAT32 can carry NaN or infinity. NaN would slip through the min, max and step tests of
    // judgeNumber, as its comparisons are all false.
    if (!std::isfinite(number)) {
        reason = "the value written to " + b.variable + " is not a number";
        return false;
    }
    ParsedPayload judged = judgeNumber(rule, number);
    if (!judged.accepted) {
        reason = b.variable + ": " + judged.refusal;
        return false;
    }
    write.binding = entry;
    write.command = b.command;
    write.value = judged.value;
    return true;
}

// All or nothing: the first variable refused ends the request, and the writes judged before it are
// dropped with the outcome.
RequestOutcome RegisterMap::write(std::uint8_t function, unsigned address,
                                  const std::vector<std::uint16_t>& values) const {
    std::vector<std::size_t> entries;
    std::string reason;
    if (!cover(RegisterTable::HOLDING, address, static_cast<unsigned>(values.size()), entries, reason)) {
        return refused(function, ILLEGAL_ADDRESS, reason);
    }
    RequestOutcome outcome;
    outcome.function = function;
    outcome.isWrite = true;
    std::size_t at = 0;
    for (std::size_t entry : entries) {
        RegisterWords words{};
        const unsigned count = wordsOf(bindings[entry].type);
        for (unsigned w = 0; w < count; ++w) {
            // cover has matched the variables' widths to the number of values exactly, so at + w
            // stays in range.
            words[w] = values[at + w];
        }
        at += count;
        // Tested ahead of judgeWrite so that a read-only register is reported as an illegal
        // address, not as an illegal value.
        if (bindings[entry].command < 0) {
            return refused(function, ILLEGAL_ADDRESS, "the register of " + bindings[entry].variable + " is read-only");
        }
        RegisterWrite judged;
        if (!judgeWrite(entry, words, judged, reason)) {
            return refused(function, ILLEGAL_VALUE, reason);
        }
        outcome.writes.push_back(judged);
    }
    return outcome;
}

RequestOutcome RegisterMap::judge(const std::uint8_t* pdu, std::size_t length, const RegisterImage& image) const {
    if (length < 1) {
        return refused(0, ILLEGAL_FUNCTION, "an empty request");
    }
    const std::uint8_t function = pdu[0];
    switch (function) {
    case 3:
    case 4:
        // The function byte, a two-byte address and a two-byte count.
        if (length != 5) {
            return refused(function, ILLEGAL_VALUE, "a read request of " + std::to_string(length) + " bytes");
        }
        return read(function == 3 ? RegisterTable::HOLDING : RegisterTable::INPUT, word(pdu + 1), word(pdu + 3),
                    image);
    case 6:
        if (length != 5) {
            return refused(function, ILLEGAL_VALUE, "a register write of " + std::to_string(length) + " bytes");
        }
        // A single register goes through cover as well, so function 6 cannot write one half of a
        // two-register variable.
        return write(function, word(pdu + 1), {static_cast<std::uint16_t>(word(pdu + 3))});
    case 16: {
        // pdu[5] is read below, so the six header bytes must be there first.
        if (length < 6) {
            return refused(function, ILLEGAL_VALUE, "a short write request");
        }
        const unsigned count = word(pdu + 3);
        const unsigned bytes = pdu[5];
        // The count, the byte count and the real length must all agree before data is read: 2
        // registers need a byte count of 4 and a request of 10 bytes.
        if (count < 1 || count > MAX_WRITE || bytes != 2 * count || length != 6 + bytes) {
            return refused(function, ILLEGAL_VALUE,
                           "a write of " + std::to_string(count) + " registers in " + std::to_string(bytes) +
                               " bytes (1 to 123 registers, two bytes each)");
        }
        std::vector<std::uint16_t> values(count);
        for (unsigned i = 0; i < count; ++i) {
            values[i] = static_cast<std::uint16_t>(word(pdu + 6 + 2 * i));
        }
        return write(function, word(pdu + 1), values);
    }
    default:
        return refused(function, ILLEGAL_FUNCTION, "function " + std::to_string(function) + " is not served");
    }
}

} // namespace korvanegw
