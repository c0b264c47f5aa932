/*
 * Checks that a typed read returns the stored value only if it asks for exactly the alternative
 * held, with no conversion between number types. SAMPLES and READS run in parallel by alternative
 * index, and the first two tests cross them into all 36 pairs. The declared type plays no part in
 * a read, but the readable flag does and is tested before the alternative.
 */
#include <functional>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include "Support.h"
#include "zobase/src/Exception.h"
#include "zobase/src/TypedValue.h"

using namespace zobase;
using variables_tests::describe;
using variables_tests::expectThrowText;
using variables_tests::sameValue;
using variables_tests::TestVariable;

namespace {

// Must be defined before SAMPLES, which copies it: objects at namespace scope in one source file
// are initialized in order of definition.
const types::Alert SAMPLE_ALERT(types::NM_SMS, "+4912345", "boiler fault", "a-1", 3);

// One value per alternative, in alternative order.
const Variant SAMPLES[] = {
    Variant(-7),
    Variant(4000000000u),
    Variant(-9000000000LL),
    Variant(18000000000000000000ULL),
    Variant(std::string("text")),
    Variant(SAMPLE_ALERT),
};

// Each typed read, in the order of the alternative it accepts, returning what it read.
const std::function<Variant(const Variable&)> READS[] = {
    [](const Variable& v) { return Variant(v.getAsInt()); },
    [](const Variable& v) { return Variant(v.getAsUInt()); },
    [](const Variable& v) { return Variant(v.getAsLongLong()); },
    [](const Variable& v) { return Variant(v.getAsULongLong()); },
    [](const Variable& v) { return Variant(v.getAsString()); },
    [](const Variable& v) { return Variant(v.getAsAlert()); },
};

} // namespace

TEST(TypedValue, OnlyTheReadOfTheStoredAlternativeSucceeds) {
    for (int stored = 0; stored < 6; ++stored) {
        TestVariable variable;
        // The declared type is deliberately wrong: only the stored alternative counts.
        variable.setInfo(describe("v", T_UINTHEX));
        // The numbers lie beyond narrower types, so a truncating read would be noticed: 4000000000
        // does not fit in a 32-bit int, nor 18000000000000000000 in a long long.
        variable.store(SAMPLES[stored]);
        for (int read = 0; read < 6; ++read) {
            SCOPED_TRACE("stored " + std::to_string(stored) + ", read " + std::to_string(read));
            if (read == stored) {
                // READS wraps each result in a Variant, so this compares the returned C++ type as
                // well as the value.
                EXPECT_TRUE(sameValue(SAMPLES[stored], READS[read](variable)));
            } else {
                expectThrowText<BadVariableTypeException>(
                    [&] { READS[read](variable); },
                    "Variable is initialized by zo-type id " + std::to_string(stored) +
                        " but called get operation with " + std::to_string(read) + " type");
            }
        }
    }
}

// The pairs with read == stored matter most here: they would succeed if the variable were
// readable, so the refusal can come only from the flag.
TEST(TypedValue, UnreadableVariableRefusesEveryReadEvenWhenTheAlternativeMatches) {
    for (int stored = 0; stored < 6; ++stored) {
        TestVariable variable;
        variable.setInfo(describe("hidden", T_STRING, false));
        variable.store(SAMPLES[stored]);
        for (int read = 0; read < 6; ++read) {
            SCOPED_TRACE("stored " + std::to_string(stored) + ", read " + std::to_string(read));
            expectThrowText<IsNotReadableException>([&] { READS[read](variable); },
                                                    "Variable hidden is not readable");
        }
    }
}

TEST(TypedValue, FreeFunctionMatchesTheMemberReads) {
    TestVariable variable;
    variable.setInfo(describe("v", T_UINTHEX));
    variable.store(26u);
    EXPECT_EQ(26u, getValue<unsigned int>(variable));
    // 26 would fit in an int, yet the read fails because the value is held as unsigned int,
    // alternative 1.
    expectThrowText<BadVariableTypeException>(
        [&] { getValue<int>(variable); },
        "Variable is initialized by zo-type id 1 but called get operation with 0 type");

    // An empty string is an ordinary value and reads back as such.
    variable.store(std::string());
    EXPECT_EQ("", getValue<std::string>(variable));
    variable.store(SAMPLE_ALERT);
    EXPECT_EQ(SAMPLE_ALERT, getValue<types::Alert>(variable));
}

// Nothing is stored here, so the variable still holds the int 0 of a default Variant. The declared
// T_ULONGLONG does not change that alternative, and reading it as long long reports 0 against 2.
TEST(TypedValue, InitialIntZeroIsReadOnlyAsInt) {
    TestVariable variable;
    variable.setInfo(describe("v", T_ULONGLONG));
    EXPECT_EQ(0, variable.getAsInt());
    expectThrowText<BadVariableTypeException>(
        [&] { variable.getAsLongLong(); },
        "Variable is initialized by zo-type id 0 but called get operation with 2 type");
}
