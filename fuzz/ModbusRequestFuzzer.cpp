// The Modbus server's request path on any bytes: it never throws, a refusal
// is one of the exceptions Modbus defines and takes nothing, a read returns
// exactly the registers asked for, and a write reaches only a command's
// register with a value inside the command's limits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "gateway/DigitValue.h"
#include "gateway/RegisterMap.h"

namespace {

using namespace korvanegw;

// The name is made from the address alone, so the holding and the input entry at address 0 are
// both "v0". A command of -1 marks a register that takes no writes.
RegisterBinding entry(unsigned address, RegisterTable table, RegisterType type, WordOrder order, long double scale,
                      int command) {
    RegisterBinding b;
    b.variable = "v" + std::to_string(address);
    b.table = table;
    b.address = address;
    b.type = type;
    b.order = order;
    b.scale = scale;
    b.command = command;
    return b;
}

struct Fixture {
    PayloadRule tenths; // host = command * 10, 5 to 35 in steps of 0.5
    PayloadRule mode;   // 0 to 2
    std::vector<RegisterBinding> bindings;
    std::unique_ptr<RegisterMap> map;
    RegisterImage image;

    Fixture() {
        tenths.scale = 10;
        tenths.min = 5;
        tenths.max = 35;
        tenths.step = 0.5L;
        mode.type = zobase::T_UINT;
        mode.hostMin = 0;
        mode.hostMax = 2;
        const RegisterTable H = RegisterTable::HOLDING, I = RegisterTable::INPUT;
        // Each address leaves room for the entry before it: FLOAT32 fills holding registers 0 and
        // 1, UINT16 fills 2, INT32 fills 3 and 4, and INT64 starts at 5. The last input entry ends
        // on 65535, the highest address a request can name, so reads at the very edge are reached
        // too.
        bindings = {entry(0, H, RegisterType::FLOAT32, WordOrder::BIG, 0.1L, 0),
                    entry(2, H, RegisterType::UINT16, WordOrder::BIG, 1, 1),
                    entry(3, H, RegisterType::INT32, WordOrder::LITTLE, 1, -1),
                    entry(5, H, RegisterType::INT64, WordOrder::BIG, 1, -1),
                    entry(0, I, RegisterType::INT16, WordOrder::BIG, 1, -1),
                    entry(1, I, RegisterType::UINT64, WordOrder::LITTLE, 1, -1),
                    entry(65534, I, RegisterType::FLOAT32, WordOrder::LITTLE, 0.1L, -1)};
        // The map is given the addresses of the two rules. They are declared before it, so they
        // are built before the map and destroyed after it.
        map.reset(new RegisterMap(bindings, {&tenths, &mode}));
        // One value for each binding, in the order of the list above. -70000 needs more than 16
        // bits, and -1 sets every bit of a 64-bit register group.
        image = map->imageOf({215, 1, -70000, -1, 40000, 7, 215});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and shared by the later ones; the image is const here, so a write
    // that is judged does not change what the next input reads.
    static const Fixture fixture;
    RequestOutcome outcome;
    try {
        outcome = fixture.map->judge(data, size, fixture.image);
    } catch (const std::exception& error) {
        FUZZ_CHECK(false, std::string("judge threw: ") + error.what());
    }
    if (outcome.exception != 0) {
        FUZZ_CHECK(outcome.exception >= ILLEGAL_FUNCTION && outcome.exception <= SERVER_FAILURE, outcome.reason);
        FUZZ_CHECK(outcome.writes.empty() && outcome.words.empty(), "a refusal takes and gives nothing");
        FUZZ_CHECK(!outcome.reason.empty() && outcome.reason.size() < 400, outcome.reason);
        return 0;
    }
    // The size is checked first because the read branch below takes data[3] and data[4].
    FUZZ_CHECK(size >= 5, "a served request holds a function, an address and a count or value");
    if (!outcome.isWrite) {
        // The count is big-endian after the function byte and the two address bytes: 0x00 0x7D
        // asks for 125 registers.
        const unsigned count = static_cast<unsigned>(data[3]) << 8 | data[4];
        FUZZ_CHECK(outcome.words.size() == count, "a read gives the registers asked for");
        return 0;
    }
    FUZZ_CHECK(!outcome.writes.empty(), "a served write writes");
    for (const RegisterWrite& write : outcome.writes) {
        const RegisterBinding& b = fixture.map->binding(write.binding);
        FUZZ_CHECK(b.command >= 0 && b.command == write.command, "only a command's register is written");
        const long double host = digitOf(write.value);
        // Command 0 is the tenths rule, checked in host units: 5 to 35 becomes 50 to 350 and the
        // step of 0.5 becomes 5, so 21.5 arrives as 215.
        if (write.command == 0) {
            FUZZ_CHECK(host >= 50 && host <= 350 && static_cast<long long>(host) % 5 == 0,
                       "a setpoint inside its limits and on its step: " + formatNumber(host));
        } else {
            FUZZ_CHECK(host >= 0 && host <= 2, "a mode inside the description's limits");
        }
    }
    return 0;
}
