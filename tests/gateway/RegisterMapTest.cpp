// The Modbus request path in-process: values to words and back, and what each request comes to.
#include <cmath>

#include <gtest/gtest.h>

#include "gateway/DigitValue.h"
#include "gateway/RegisterMap.h"
#include "gateway/RegisterValue.h"

namespace {

using namespace korvanegw;

// One row: number must encode to words, listed in wire order and as many as the type takes, and
// decode back to the same number.
struct Encoding {
    RegisterType type;
    WordOrder order;
    long double number;
    std::vector<std::uint16_t> words;
};

TEST(RegisterValue, EveryTypeAndWordOrderPutsItsWordsWhereTheWireExpectsThem) {
    // LITTLE swaps the order of the words, not the bytes inside a word: 0x12345678 goes out as
    // 0x5678, 0x1234. The numbers are chosen to be exact in their type, so the round trip can be
    // compared with plain equality.
    const std::vector<Encoding> cases = {
        {RegisterType::INT16, WordOrder::BIG, -5, {0xfffb}},
        {RegisterType::UINT16, WordOrder::BIG, 65535, {0xffff}},
        {RegisterType::INT32, WordOrder::BIG, -2, {0xffff, 0xfffe}},
        {RegisterType::INT32, WordOrder::LITTLE, 0x12345678, {0x5678, 0x1234}},
        {RegisterType::UINT32, WordOrder::BIG, 4000000000.0L, {0xee6b, 0x2800}},
        {RegisterType::FLOAT32, WordOrder::BIG, 21.5, {0x41ac, 0x0000}},
        {RegisterType::FLOAT32, WordOrder::LITTLE, -0.5, {0x0000, 0xbf00}},
        {RegisterType::INT64, WordOrder::BIG, -1, {0xffff, 0xffff, 0xffff, 0xffff}},
        {RegisterType::INT64, WordOrder::LITTLE, 0x0001000200030004LL, {4, 3, 2, 1}},
        {RegisterType::UINT64, WordOrder::BIG, 9007199254740993.0L, {0x0020, 0, 0, 1}},
    };
    for (const Encoding& c : cases) {
        RegisterWords words{};
        ASSERT_TRUE(encodeRegister(c.type, c.order, c.number, words)) << typeName(c.type);
        // RegisterWords is a buffer that may be longer than the type needs, so only the first
        // wordsOf(type) words are compared.
        std::vector<std::uint16_t> used(words.begin(), words.begin() + wordsOf(c.type));
        if (c.type == RegisterType::UINT64 && sizeof(long double) == sizeof(double)) {
            continue; // 2^53 + 1 does not exist in a double-wide long double (armhf)
        }
        EXPECT_EQ(c.words, used) << typeName(c.type) << " " << orderName(c.order);
        EXPECT_EQ(c.number, decodeRegister(c.type, c.order, words)) << typeName(c.type);
    }
}

// Most of these sit one past the type's edge: 32768 for INT16, 2^32 for UINT32, 2^63 for INT64.
// 1e39 is beyond the largest float32, about 3.4e38, and NaN has no integer form.
TEST(RegisterValue, ANumberOutsideTheTypeIsNotEncoded) {
    RegisterWords words{};
    EXPECT_FALSE(encodeRegister(RegisterType::INT16, WordOrder::BIG, 32768, words));
    EXPECT_FALSE(encodeRegister(RegisterType::UINT16, WordOrder::BIG, -1, words));
    EXPECT_FALSE(encodeRegister(RegisterType::UINT32, WordOrder::BIG, 4294967296.0L, words));
    EXPECT_FALSE(encodeRegister(RegisterType::INT64, WordOrder::BIG, 9223372036854775808.0L, words));
    EXPECT_FALSE(encodeRegister(RegisterType::FLOAT32, WordOrder::BIG, 1e39L, words));
    EXPECT_FALSE(encodeRegister(RegisterType::INT32, WordOrder::BIG, NAN, words));
}

// Builds a small register map, with one value per binding as its image, anew for each test, so a
// test may replace image freely. The map is given pointers to setpoint; as setpoint is declared
// before map, it is destroyed after it.
class RegisterMapTest : public ::testing::Test {
protected:
    RegisterMapTest() {
        // host tenths of °C; commands in °C: host = °C * 10
        setpoint.type = zobase::T_INT;
        setpoint.scale = 10;
        setpoint.min = 5;
        setpoint.max = 35;
        setpoint.step = 0.1L;
        // command is an index into the rules handed to the map, and -1 marks a register that can
        // be read but not written.
        auto entry = [](const char* variable, RegisterTable table, unsigned address, RegisterType type,
                        long double scale, int command) {
            RegisterBinding b;
            b.variable = variable;
            b.table = table;
            b.address = address;
            b.type = type;
            b.scale = scale;
            b.command = command;
            return b;
        };
        // A FLOAT32 takes two registers: input 0-1 and holding 10-11, with single registers at
        // input 2 and holding 12 and 13. Scale 0.1 turns host tenths into °C, so 215 reads as
        // 21.5; with scale 1 the register carries 215 itself.
        bindings = {entry("out.t", RegisterTable::INPUT, 0, RegisterType::FLOAT32, 0.1L, -1),
                    entry("out.t", RegisterTable::INPUT, 2, RegisterType::INT16, 1, -1),
                    entry("set.t", RegisterTable::HOLDING, 10, RegisterType::FLOAT32, 0.1L, 0),
                    entry("set.t", RegisterTable::HOLDING, 12, RegisterType::INT16, 1, -1),
                    entry("set.t2", RegisterTable::HOLDING, 13, RegisterType::INT16, 1, 1)};
        map.reset(new RegisterMap(bindings, {&setpoint, &setpoint}));
        // The values stand in the order of the bindings, one for each.
        image = map->imageOf({215, 215, 160, 160, 170});
    }

    RequestOutcome ask(std::vector<std::uint8_t> pdu) const { return map->judge(pdu.data(), pdu.size(), image); }

    // Builds a write-multiple-registers request (function 16): address, 2 registers, 4 data bytes,
    // then each word high byte first. The address's high byte is fixed at 0, so address must stay
    // below 256.
    static std::vector<std::uint8_t> floatWrite(unsigned address, float value) {
        RegisterWords words{};
        encodeRegister(RegisterType::FLOAT32, WordOrder::BIG, value, words);
        return {16,
                0,
                static_cast<std::uint8_t>(address),
                0,
                2,
                4,
                static_cast<std::uint8_t>(words[0] >> 8),
                static_cast<std::uint8_t>(words[0]),
                static_cast<std::uint8_t>(words[1] >> 8),
                static_cast<std::uint8_t>(words[1])};
    }

    PayloadRule setpoint;
    std::vector<RegisterBinding> bindings;
    std::unique_ptr<RegisterMap> map;
    RegisterImage image;
};

TEST_F(RegisterMapTest, ARequestIsServedWholeOrRefusedWithTheExceptionItsKindCalls) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pdu;
        std::uint8_t exception;
    };
    // A request must cover whole values: input 0 to 2 takes the float and the int16, while a read
    // of 2 and 3 runs onto an unmapped register. The count is judged before the addresses: 126
    // registers, one over the protocol's 125, give ILLEGAL_VALUE though they also run past the
    // map. The command 0x0190 is 400 tenths, 40 °C, above the max of 35.
    const std::vector<Case> cases = {
        {"the float and the int16 in one read", {4, 0, 0, 0, 3}, 0},
        {"the float's second word alone", {4, 0, 1, 0, 1}, ILLEGAL_ADDRESS},
        {"the float's first word alone", {4, 0, 0, 0, 1}, ILLEGAL_ADDRESS},
        {"past the last mapped input register", {4, 0, 2, 0, 2}, ILLEGAL_ADDRESS},
        {"an input register read as a holding one", {3, 0, 0, 0, 2}, ILLEGAL_ADDRESS},
        {"a read of 126 registers", {3, 0, 10, 0, 126}, ILLEGAL_VALUE},
        {"a read of none", {3, 0, 10, 0, 0}, ILLEGAL_VALUE},
        {"coils", {1, 0, 0, 0, 1}, ILLEGAL_FUNCTION},
        {"read and write in one", {23, 0, 10, 0, 2, 0, 10, 0, 1, 2, 0, 0}, ILLEGAL_FUNCTION},
        {"half of the float written", {6, 0, 10, 0x41, 0xac}, ILLEGAL_ADDRESS},
        {"a read-only register written", {6, 0, 12, 0, 200}, ILLEGAL_ADDRESS},
        {"a command written alone", {6, 0, 13, 0, 200}, 0},
        {"a command past its max", {6, 0, 13, 0x01, 0x90}, ILLEGAL_VALUE},
        {"a write whose byte count lies", {16, 0, 13, 0, 1, 4, 0, 200}, ILLEGAL_VALUE},
        {"a truncated read", {3, 0, 10}, ILLEGAL_VALUE},
        {"an empty request", {}, ILLEGAL_FUNCTION},
    };
    for (const Case& c : cases) {
        RequestOutcome outcome = ask(c.pdu);
        EXPECT_EQ(c.exception, outcome.exception) << c.what << ": " << outcome.reason;
        // A reason must be given exactly when the request is refused.
        EXPECT_EQ(outcome.exception != 0, !outcome.reason.empty()) << c.what;
    }
}

TEST_F(RegisterMapTest, AReadGivesTheImagesWordsInOrder) {
    RequestOutcome outcome = ask({4, 0, 0, 0, 3});
    ASSERT_EQ(0, outcome.exception) << outcome.reason;
    // 21.5 as a float32 is 0x41ac 0x0000; the third word is the int16 binding of the same
    // variable, in tenths.
    EXPECT_EQ((std::vector<std::uint16_t>{0x41ac, 0x0000, 215}), outcome.words);
}

TEST_F(RegisterMapTest, AFloatWriteIsJudgedAtSinglePrecision) {
    // 20.1 has no float32: the nearest one stands for it; a float between two steps does not.
    RequestOutcome near = ask(floatWrite(10, 20.1f));
    ASSERT_EQ(0, near.exception) << near.reason;
    ASSERT_EQ(1u, near.writes.size());
    EXPECT_EQ(0, near.writes[0].command);
    EXPECT_EQ(201, digitOf(near.writes[0].value));
    // 20.15 would be 201.5 tenths, halfway between two steps. 35.1 is on a step but above the max,
    // and 35 itself is still allowed.
    EXPECT_EQ(ILLEGAL_VALUE, ask(floatWrite(10, 20.15f)).exception);
    EXPECT_EQ(ILLEGAL_VALUE, ask(floatWrite(10, 35.1f)).exception);
    EXPECT_EQ(0, ask(floatWrite(10, 35.0f)).exception);
}

TEST_F(RegisterMapTest, OneRefusedValueRefusesTheWholeWrite) {
    // The float at 10, the read-only int16 at 12: nothing of the request is taken.
    RegisterWords words{};
    // 21 °C is a valid setpoint on its own, so the refusal can only come from register 12.
    encodeRegister(RegisterType::FLOAT32, WordOrder::BIG, 21, words);
    std::vector<std::uint8_t> both = {16, 0, 10, 0, 3, 6, static_cast<std::uint8_t>(words[0] >> 8),
                                      static_cast<std::uint8_t>(words[0]), 0, 0, 0, 200};
    RequestOutcome outcome = ask(both);
    EXPECT_EQ(ILLEGAL_ADDRESS, outcome.exception) << outcome.reason;
    EXPECT_TRUE(outcome.writes.empty());
}

TEST_F(RegisterMapTest, AValueThatDoesNotFitItsRegisterIsAServerFailureNotAWrongNumber) {
    // 40000 does not fit an INT16, whose largest value is 32767. Building the image does not fail;
    // only a request that touches this register does, and the float at 0 still reads.
    image = map->imageOf({215, 40000, 160, 160, 170});
    EXPECT_EQ(0, ask({4, 0, 0, 0, 2}).exception);
    EXPECT_EQ(SERVER_FAILURE, ask({4, 0, 2, 0, 1}).exception);
}

} // namespace
