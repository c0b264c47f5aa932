// One number rule for both hosts: a trend cell read by korvane-sim and an
// MQTT payload read by korvane-gateway give the same value or the same
// refusal, and a whole number in JSON (an event's value) agrees with both.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gateway/PayloadParser.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/ScaledWhole.h"
#include "simulator/load/TrendPoint.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace {

// "=V": the value V; "type", "min", "max": refused for that reason.
struct Case {
    // Kept as text, so that each reader gets the digits as written and not a value already rounded
    // to a double.
    const char* text;
    zobase::Type type;
    double scale;
    // Added after scaling and before rounding: 21.5 × 10 - 5 gives 210.
    double offset;
    const char* expected;
};

// Halves round away from zero, on the exact decimal result: 1.005 × 100 is 100.5 and gives 101,
// where double arithmetic falls just below the half and would give 100. The type's range is tested
// after rounding, so 2147483647.4 still fits a T_INT, 2147483647.5 does not, and -0.4 is a valid
// unsigned 0. The 1e-400 pair shows that even a part too small for a double decides on which side
// of 0.5 a value lies.
const Case CASES[] = {
    {"2.5", zobase::T_INT, 1, 0, "=3"},
    {"-2.5", zobase::T_INT, 1, 0, "=-3"},
    {"0.5", zobase::T_INT, 1, 0, "=1"},
    {"-0.5", zobase::T_INT, 1, 0, "=-1"},
    {"1.4999999999999999999", zobase::T_INT, 1, 0, "=1"},
    {"2.675", zobase::T_INT, 100, 0, "=268"},
    {"-2.675", zobase::T_INT, 100, 0, "=-268"},
    {"1.005", zobase::T_INT, 100, 0, "=101"},
    {"0.15", zobase::T_INT, 10, 0, "=2"},
    {"21.45", zobase::T_INT, 10, 0, "=215"},
    {"-21.45", zobase::T_INT, 10, 0, "=-215"},
    {"2147483647", zobase::T_INT, 1, 0, "=2147483647"},
    {"2147483648", zobase::T_INT, 1, 0, "type"},
    {"-2147483648", zobase::T_INT, 1, 0, "=-2147483648"},
    {"-2147483649", zobase::T_INT, 1, 0, "type"},
    {"2147483647.4", zobase::T_INT, 1, 0, "=2147483647"},
    {"2147483647.5", zobase::T_INT, 1, 0, "type"},
    {"4294967295", zobase::T_UINT, 1, 0, "=4294967295"},
    {"4294967296", zobase::T_UINT, 1, 0, "type"},
    {"-1", zobase::T_UINT, 1, 0, "type"},
    {"-0.4", zobase::T_UINT, 1, 0, "=0"},
    {"9223372036854775807", zobase::T_LONGLONG, 1, 0, "=9223372036854775807"},
    {"9223372036854775808", zobase::T_LONGLONG, 1, 0, "type"},
    {"-9223372036854775808", zobase::T_LONGLONG, 1, 0, "=-9223372036854775808"},
    {"-9223372036854775809", zobase::T_LONGLONG, 1, 0, "type"},
    {"922337203685477580.7", zobase::T_LONGLONG, 10, 0, "=9223372036854775807"},
    {"-922337203685477580.85", zobase::T_LONGLONG, 10, 0, "type"},
    {"18446744073709551615", zobase::T_ULONGLONG, 1, 0, "=18446744073709551615"},
    {"18446744073709551616", zobase::T_ULONGLONG, 1, 0, "type"},
    {"1844674407370955161.5", zobase::T_ULONGLONG, 10, 0, "=18446744073709551615"},
    {"18446744073709551614.5", zobase::T_ULONGLONG, 1, 0, "=18446744073709551615"},
    {"18446744073709551615.5", zobase::T_ULONGLONG, 1, 0, "type"},
    {"2.15e1", zobase::T_INT, 1, 0, "=22"},
    {"215E-1", zobase::T_INT, 1, 0, "=22"},
    {"1e3", zobase::T_INT, 1, 0, "=1000"},
    {"5e-1", zobase::T_INT, 1, 0, "=1"},
    {"4.9e-1", zobase::T_INT, 1, 0, "=0"},
    {"1e400", zobase::T_LONGLONG, 1, 0, "type"},
    {"1e-400", zobase::T_INT, 1, 0.5, "=1"},
    {"-1e-400", zobase::T_INT, 1, 0.5, "=0"},
    {"21.5", zobase::T_INT, 10, -5, "=210"},
    {"-3", zobase::T_INT, -2, 0.5, "=7"},
    {"1", zobase::T_INT, 0.5, 0, "=1"},
    {"20", zobase::T_INT, 0.1, -2731.5, "=-2730"},
    {"600000000000.0", zobase::T_LONGLONG, 1, 0, "=600000000000"},
    {"123456789012.4", zobase::T_LONGLONG, 1, 0, "=123456789012"},
    {"60000000000", zobase::T_LONGLONG, 10, 0, "=600000000000"},
    {"50.4", zobase::T_INT, 1, 0, "=50"},
    {"50.5", zobase::T_INT, 1, 0, "max"},
    {"-50.5", zobase::T_INT, 1, 0, "min"},
    {"5", zobase::T_INT, 10.1, 0, "=51"},
};

// The declared limits of the case's variable: -50 to 50 for a T_INT.
zobase::OptionalVariantValue minOf(zobase::Type type) {
    // Types other than T_INT get no limit, so their cases can be refused only for the type's own
    // range.
    return type == zobase::T_INT ? zobase::OptionalVariantValue(zobase::Variant(-50)) : boost::none;
}
zobase::OptionalVariantValue maxOf(zobase::Type type) {
    return type == zobase::T_INT ? zobase::OptionalVariantValue(zobase::Variant(50)) : boost::none;
}

// A T_INT case is read against -50..50 only where it means to test the limits.
bool limited(const Case& c) {
    // 50.4 is picked by its text because its expected value names no limit: it rounds to 50 and
    // must pass, while 50.5 rounds to 51 and must not. Limits on every T_INT case would refuse
    // values such as 2147483647 before the type's edge is tested.
    const std::string expected = c.expected;
    return expected == "min" || expected == "max" || std::string(c.text) == "50.4";
}

// What a refusal says, as the expectation names it.
std::string reasonOf(const std::string& why) {
    if (why.find("does not fit") != std::string::npos) {
        return "type";
    }
    // The spaces keep these words from matching inside a longer one.
    if (why.find(" min ") != std::string::npos) {
        return "min";
    }
    if (why.find(" max ") != std::string::npos) {
        return "max";
    }
    // Equals no expectation in the table, so an unforeseen refusal fails the test and shows its
    // full text.
    return "other: " + why;
}

// The trend side: a point is built with the case's type and limits, given its scale, and asked to
// read the text as one cell. A false return means refused, with the reason in why.
std::string throughTrend(const Case& c) {
    korvanesim::TrendPoint point("p", "v", c.type, limited(c) ? minOf(c.type) : boost::none,
                                 limited(c) ? maxOf(c.type) : boost::none);
    point.setScale(c.scale, c.offset);
    korvanesim::CellReading reading;
    std::string why;
    if (!point.read(c.text, reading, why)) {
        return reasonOf(why);
    }
    return "=" + zobase::getVariantAsString(c.type, reading.value);
}

// The gateway side: the same type, scale, offset and limits go into a rule, and the result has the
// same form as throughTrend's, so one expected string serves both.
std::string throughPayload(const Case& c) {
    korvanegw::PayloadRule rule;
    rule.type = c.type;
    rule.scale = c.scale;
    rule.offset = c.offset;
    // Otherwise the rule keeps the limits it was constructed with.
    if (limited(c)) {
        rule.hostMin = minOf(c.type);
        rule.hostMax = maxOf(c.type);
    }
    const korvanegw::ParsedPayload parsed = korvanegw::parsePayload(rule, c.text);
    if (!parsed.accepted) {
        return reasonOf(parsed.refusal);
    }
    // What the gateway records and publishes for it, unscaled: the exact integer.
    EXPECT_EQ(zobase::getVariantAsString(c.type, parsed.value), korvanekit::wholeText(parsed.value));
    return "=" + zobase::getVariantAsString(c.type, parsed.value);
}

// A whole number as an event's value (or a text's meaning): no fraction, no scale.
std::string throughEventValue(const Case& c) {
    const std::string text = c.text;
    // The JSON library holds a whole number beyond 64 bits, such as 18446744073709551616, as a
    // floating-point value; the typed reading must still refuse it as "type".
    const nlohmann::json raw = nlohmann::json::parse(text);
    const std::string file = "s.json";
    try {
        return "=" + zobase::getVariantAsString(
                         c.type, korvanekit::readTypedValue(korvanekit::JsonNode(file, raw, "/value"), c.type, "v"));
    } catch (const korvanekit::InputError& error) {
        // This path refuses by throwing, so the reason comes from the exception's text.
        return reasonOf(error.what());
    }
}

TEST(NumberRuleTest, BothHostsReadEveryNumberAlike) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.text) + " × " + std::to_string(c.scale) + " + " + std::to_string(c.offset) +
                     " as " + zobase::getTypeAsString(c.type));
        EXPECT_EQ(c.expected, throughTrend(c));
        EXPECT_EQ(c.expected, throughPayload(c));
        const std::string text = c.text;
        // Event values take no scale, offset or limits here, so only plain whole numbers are
        // comparable. A text with an exponent is left out even when its value is whole, as 1e3 is.
        if (c.scale == 1 && c.offset == 0 && text.find_first_of(".eE") == std::string::npos && !limited(c)) {
            EXPECT_EQ(c.expected, throughEventValue(c));
        }
    }
}

} // namespace
