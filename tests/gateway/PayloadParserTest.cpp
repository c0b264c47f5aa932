/*
 * Feeds parsePayload a table of rules and payload texts and checks each result: an accepted value
 * of the right type, or a refusal whose text names the reason. A row carries its own copy of a
 * PayloadRule, so rows do not affect each other and a new case is one more row. A second test
 * checks how a refusal quotes a payload that is long and partly unprintable.
 */
#include <limits>

#include <gtest/gtest.h>

#include "gateway/DigitValue.h"
#include "gateway/PayloadParser.h"

namespace {

using korvanegw::parsePayload;
using korvanegw::PayloadRule;

// The host range is in tenths and is checked after scaling: 21.35 becomes 213.5 and rounds to 214,
// while 100.1 becomes 1001 and is refused against hostMax 1000.
PayloadRule celsiusToTenths() {
    PayloadRule rule;
    rule.type = zobase::T_INT;
    rule.scale = 10;
    rule.hostMin = -500;
    rule.hostMax = 1000;
    return rule;
}

struct Case {
    const char* what;
    PayloadRule rule;
    const char* payload;
    bool accepted;
    // A long double with a 64-bit mantissa holds 2^64 - 1 exactly; a double would round it to
    // 2^64.
    long double value; // when accepted
    const char* refusalHas; // when refused
};

TEST(PayloadParser, TurnsPayloadsIntoValuesOrSaysWhyNot) {
    PayloadRule plain;
    PayloadRule celsius = celsiusToTenths();
    PayloadRule pointed = celsius;
    pointed.pointer = "/sensor/temperature";
    PayloadRule unsignedLong;
    unsignedLong.type = zobase::T_ULONGLONG;
    PayloadRule offsetRule;
    // The offset is added after the scale: 293.15 * 10 = 2931.5, and 2931.5 - 2731.5 = 200.
    offsetRule.offset = -2731.5;
    offsetRule.scale = 10;
    PayloadRule stepped = celsius;
    // These limits are in the payload's unit, unlike hostMin and hostMax: 35.5 is refused against
    // 35 although 355 is inside the host range. Steps count from min: 20.5 is 31 steps of 0.5
    // above 5, 20.2 would be 30.4.
    stepped.min = 5;
    stepped.max = 35;
    stepped.step = 0.5;
    PayloadRule modes;
    // A name stands for its index, so "manual" gives 1 and "hold" gives 2.
    modes.modeNames = {"follow", "manual", "hold"};
    PayloadRule pointedModes = modes;
    pointedModes.pointer = "/mode";

    const Case cases[] = {
        {"a plain integer", plain, "42", true, 42, ""},
        {"blanks and a line end around it", plain, " \t-7\r\n", true, -7, ""},
        {"scaled and rounded half away from zero", celsius, "21.35", true, 214, ""},
        {"negative, scaled", celsius, "-3.25", true, -33, ""},
        {"an exponent", celsius, "2.15e1", true, 215, ""},
        {"at a JSON pointer", pointed, "{\"sensor\": {\"temperature\": 19.5}, \"battery\": 80}", true, 195,
         ""},
        {"an offset after the scale", offsetRule, "293.15", true, 200, ""},
        {"the largest unsigned 64-bit value, exactly", unsignedLong, "18446744073709551615", true,
         18446744073709551615.0L, ""},
        {"a mode name", modes, "manual", true, 1, ""},
        {"a mode name at a pointer", pointedModes, "{\"mode\": \"hold\"}", true, 2, ""},
        {"a mode as its number", modes, "0", true, 0, ""},
        {"on the step from the min", stepped, "20.5", true, 205, ""},

        {"text", plain, "warm", false, 0, "is not a number"},
        {"empty", plain, "", false, 0, "is not a number"},
        {"a quoted number", plain, "\"21\"", false, 0, "is not a number"},
        {"a boolean", plain, "true", false, 0, "is not a number"},
        {"JSON where a plain number is expected", plain, "{\"t\": 1}", false, 0, "is not a number"},
        {"a decimal comma", plain, "21,5", false, 0, "is not a number"},
        {"nan", plain, "nan", false, 0, "is not a number"},
        {"past a double", plain, "1e400", false, 0, "does not fit a T_INT"},
        {"two numbers", plain, "1 2", false, 0, "is not a number"},
        {"past the T_INT", plain, "2147483648", false, 0, "does not fit a T_INT"},
        {"below an unsigned type", unsignedLong, "-1", false, 0, "does not fit"},
        {"scaled past the type", celsius, "300000000", false, 0, "above the variable's max 1000"},
        {"above the description's max", celsius, "100.1", false, 0, "above the variable's max 1000"},
        {"below the description's min", celsius, "-50.1", false, 0, "below the variable's min -500"},
        {"nothing at the pointer", pointed, "{\"sensor\": {}}", false, 0,
         "has nothing at /sensor/temperature"},
        {"not JSON with a pointer", pointed, "19.5", false, 0, "has nothing at"},
        {"broken JSON with a pointer", pointed, "{\"sensor\": ", false, 0, "is not JSON"},
        {"a string at the pointer", pointed, "{\"sensor\": {\"temperature\": \"19\"}}", false, 0,
         "is not a number"},
        {"an array where the pointer walks an object", pointed, "[1, 2]", false, 0, "has nothing at"},
        {"an unknown mode name", modes, "speed", false, 0, "is not a number"},
        {"above the binding's max", stepped, "35.5", false, 0, "above the binding's max 35"},
        {"below the binding's min", stepped, "4.5", false, 0, "below the binding's min 5"},
        {"off the step", stepped, "20.2", false, 0, "not a multiple of the step 0.5"},
    };
    for (const Case& c : cases) {
        korvanegw::ParsedPayload parsed = parsePayload(c.rule, c.payload);
        EXPECT_EQ(c.accepted, parsed.accepted) << c.what << ": " << parsed.refusal;
        // The value is read only when both sides agree on acceptance; a disagreement was already
        // reported above, and the loop goes on to the next row.
        if (c.accepted && parsed.accepted) {
            EXPECT_EQ(c.value, korvanegw::digitOf(parsed.value)) << c.what;
            // which() is 3 for a T_ULONGLONG and 0 for the T_INT of the other rules; a row with a
            // third type needs its own index here.
            EXPECT_EQ(static_cast<int>(c.rule.type == zobase::T_ULONGLONG ? 3 : 0), parsed.value.which())
                << c.what;
        } else if (!c.accepted) {
            EXPECT_NE(std::string::npos, parsed.refusal.find(c.refusalHas))
                << c.what << ": " << parsed.refusal;
        }
    }
}

TEST(PayloadParser, ARefusalShowsAShortPrintableExcerptOfThePayload) {
    PayloadRule plain;
    // The payload is 205 bytes, two of them unprintable; each of those two must show as one
    // question mark.
    std::string payload = std::string("bad\x01\xff") + std::string(200, 'x');
    korvanegw::ParsedPayload parsed = parsePayload(plain, payload);
    ASSERT_FALSE(parsed.accepted);
    EXPECT_NE(std::string::npos, parsed.refusal.find("\"bad??xxx")) << parsed.refusal;
    // A refusal shorter than the payload itself proves that the excerpt was cut.
    EXPECT_LT(parsed.refusal.size(), 100u) << parsed.refusal;
}

} // namespace
