/*
 * Checks the texts produced for flag sets, variable states and value sources. Flags form a bit
 * mask whose names are joined with a bar from the lowest bit upwards, while states and sources are
 * consecutive numbers from zero that index the expected texts. In all three groups an unknown
 * value throws an exception type of its own, with the number in the message.
 */
#include <string>

#include <gtest/gtest.h>

#include "Support.h"
#include "zobase/src/Exception.h"
#include "zobase/src/VariableFlags.h"
#include "zobase/src/VariableState.h"
#include "zobase/src/VariableValueSource.h"

using namespace zobase;
using variables_tests::expectThrowText;

// Zero has its own text, NF. 48 is 16 + 32 and therefore gives RE|RR, and 63 sets all six named
// bits.
TEST(VariableFlagsText, NamesEveryCombinationOfKnownBits) {
    const struct {
        VariableFlags flags;
        const char* text;
    } cases[] = {
        {0, "NF"},  {1, "RV"},  {2, "LV"},    {4, "FC"},     {8, "TM"},
        {16, "RE"}, {32, "RR"}, {5, "RV|FC"}, {48, "RE|RR"}, {63, "RV|LV|FC|TM|RE|RR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.text, getFlagsAsString(c.flags));
    }
}

// One unnamed bit rejects the whole value even beside known ones: 65 is 64 + 1, yet no RV is
// returned. The two largest values show that the number is printed unsigned.
TEST(VariableFlagsText, RejectsBitsWithoutAName) {
    const struct {
        VariableFlags flags;
        const char* number;
    } cases[] = {
        {64, "64"},
        {65, "65"},
        {0x80000000u, "2147483648"},
        {0xFFFFFFFFu, "4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        expectThrowText<UnknownFlagException>(
            [&] { getFlagsAsString(c.flags); },
            std::string("Flags variable ") + c.number + " contains at least one not known flag");
    }
}

TEST(VariableStateText, ShortTextsWithoutPrefix) {
    // Indexed by the enum value, so a new state needs its text at the matching position.
    const char* const texts[] = {"EMPTY",    "CREATED",      "CHANGED",       "SYNCHRONIZED", "DIRTY",
                                 "UPDATING", "ACKNOWLEDGED", "UPDATE_FAILED", "RESTORED"};
    for (int value = VS_EMPTY; value <= VS_RESTORED; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(texts[value], getStatusAsString(static_cast<VariableState>(value)));
    }
    EXPECT_EQ("RESTORED", getStatusAsString(VS_RESTORED));
}

TEST(VariableStateText, UnknownValuesThrowWithTheSignedNumber) {
    // 9 is the first value after VS_RESTORED. The smallest int is written as a subtraction because
    // 2147483648 does not fit in an int.
    for (int value : {9, -1, -2147483647 - 1}) {
        SCOPED_TRACE(value);
        expectThrowText<UnknownStateException>([&] { getStatusAsString(static_cast<VariableState>(value)); },
                                               "Not known variable status: " + std::to_string(value));
    }
}

TEST(VariableValueSourceText, ShortTextsWithoutPrefix) {
    const char* const texts[] = {
        "UNKNOWN", "LOGIC", "REMOTE_SRV", "ZOPROTOCOL_INTERFACE", "LOCAL_STORAGE", "CONFIGURATION_FILE"};
    for (int value = VVS_UNKNOWN; value <= VVS_CONFIGURATION_FILE; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(texts[value], getVariableValueSourceAsString(static_cast<VariableValueSource>(value)));
    }
}

TEST(VariableValueSourceText, UnknownValuesThrowWithTheSignedNumber) {
    // 6 is the first value after VVS_CONFIGURATION_FILE.
    for (int value : {6, -1, 2147483647}) {
        SCOPED_TRACE(value);
        expectThrowText<UnknownSourceException>(
            [&] { getVariableValueSourceAsString(static_cast<VariableValueSource>(value)); },
            "Not known variable value source: " + std::to_string(value));
    }
}
