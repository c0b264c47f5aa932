/*
 * Checks how a variable description is built, either directly from variants or from texts through
 * makeVariableInfo. The constructor looks up the alternative its type requires, compares default,
 * minimum and maximum with it in that order, and then checks the parameter bits against the
 * external access flags. makeVariableInfo resolves the type name, converts minimum, maximum and
 * default in that order, and hands the results to the constructor, so its checks apply there too.
 * The case tables combine several errors in one input to show which is reported first.
 */
#include <string>

#include <boost/none.hpp>
#include <gtest/gtest.h>

#include "Support.h"
#include "zobase/src/Exception.h"
#include "zobase/src/VariableInfo.h"

using namespace zobase;
using variables_tests::expectThrowText;
using variables_tests::sameValue;

namespace {

// Names the expected exception type, with ACCEPTED for none. Both case tables use it, so each
// switch also lists outcomes its own table does not contain and reports them as failures.
enum Outcome { ACCEPTED, BAD_TYPE, ARGUMENT, TYPE_NOT_FOUND, LEXICAL_CAST };

// An empty optional, meaning that no value was given; it differs from a present zero or a present
// empty string.
const OptionalVariantValue NONE;

// The values stand in the constructor's parameter order of minimum, maximum, default, which is not
// the order in which they are checked.
struct InfoCase {
    const char* what;
    Type type;
    bool externalReadable;
    bool externalWritable;
    OptionalVariantValue minValue;
    OptionalVariantValue maxValue;
    OptionalVariantValue defaultValue;
    VariableInfoFlags infoFlags;
    Outcome outcome;
    // Expected exception message; it is not looked at when the outcome is ACCEPTED.
    const char* text;
};

// Name, readable and writable are fixed because no case depends on them. The object is discarded,
// as only success or the exception counts.
void construct(const InfoCase& c) {
    VariableInfo("v", c.type, true, true, c.externalReadable, c.externalWritable, c.minValue, c.maxValue,
                 c.defaultValue, "", false, c.infoFlags);
}

} // namespace

TEST(VariableInfo, StoresTheValuesUnderTheirOwnNames) {
    // Neighbouring flags and the three values differ, so swapped arguments would be noticed. 6
    // sets bits 1 and 2; bit 1 requires external write access, which is granted here.
    const VariableInfo info("setpoint", T_INT, true, false, false, true, Variant(1), Variant(10), Variant(5),
                            "carried", true, 6);
    EXPECT_EQ("setpoint", info.name);
    EXPECT_EQ(T_INT, info.type);
    EXPECT_TRUE(info.readable);
    EXPECT_FALSE(info.writable);
    EXPECT_FALSE(info.externalReadable);
    EXPECT_TRUE(info.externalWritable);
    EXPECT_TRUE(sameValue(Variant(1), info.minValue));
    EXPECT_TRUE(sameValue(Variant(10), info.maxValue));
    EXPECT_TRUE(sameValue(Variant(5), info.defaultValue));
    EXPECT_EQ("carried", info.extraText);
    EXPECT_TRUE(info.extraFlag);
    EXPECT_EQ(6u, info.infoFlags);
}

// T_UNKNOWN accepts no values at all and skips the parameter check. For other types only the
// alternative of each value matters, and bounds are not compared: minimum 10, maximum 1 and
// default 50 pass for T_INT. Bit 0 forbids external reading and bit 1 demands external writing. A
// type outside the enum fails even without values, because its required alternative is looked up
// regardless.
TEST(VariableInfo, ChecksValuesAndParameterAccessInOrder) {
    // These hold alternatives 0, 4 and 2, the numbers that appear in the messages. For T_LONGLONG,
    // which requires 2, a string minimum and an int default are both wrong; the message names the
    // default and 0, which proves that the default is checked first.
    const Variant i(1), s(std::string("z")), ll(2LL);
    const InfoCase cases[] = {
        {"unknown without values", T_UNKNOWN, true, true, NONE, NONE, NONE, 0, ACCEPTED, ""},
        {"unknown with all three reports default", T_UNKNOWN, false, true, i, i, i, 0, BAD_TYPE,
         "Initialized default value for type T_UNKNOWN"},
        {"unknown with min and max reports min", T_UNKNOWN, false, true, i, i, NONE, 0, BAD_TYPE,
         "Initialized min value for type T_UNKNOWN"},
        {"unknown with max", T_UNKNOWN, false, true, NONE, s, NONE, 0, BAD_TYPE,
         "Initialized max value for type T_UNKNOWN"},
        {"unknown skips the parameter check", T_UNKNOWN, true, false, NONE, NONE, NONE, 1, ACCEPTED, ""},
        {"hex with int default", T_UINTHEX, false, true, NONE, NONE, i, 0, BAD_TYPE,
         "Variable Variant type discrepancy, required type is 1, but default value is "
         "initialized to 0"},
        {"default checked before min", T_LONGLONG, false, true, s, NONE, i, 0, BAD_TYPE,
         "Variable Variant type discrepancy, required type is 2, but default value is "
         "initialized to 0"},
        {"min checked before max", T_INT, false, true, s, ll, i, 0, BAD_TYPE,
         "Variable Variant type discrepancy, required type is 0, but min value is "
         "initialized to 4"},
        {"max", T_INT, false, true, i, ll, i, 0, BAD_TYPE,
         "Variable Variant type discrepancy, required type is 0, but max value is "
         "initialized to 2"},
        {"alert with string default", T_ALERT, false, true, NONE, NONE, s, 0, BAD_TYPE,
         "Variable Variant type discrepancy, required type is 5, but default value is "
         "initialized to 4"},
        {"string bounds in any order", T_STRING, false, true, Variant(std::string("z")),
         Variant(std::string("a")), NONE, 0, ACCEPTED, ""},
        {"numeric bounds in any order", T_INT, false, true, Variant(10), Variant(1), Variant(50), 0, ACCEPTED,
         ""},
        {"alert default", T_ALERT, false, true, NONE, NONE, Variant(types::Alert()), 0, ACCEPTED, ""},
        {"unsigned 64 hex", T_ULONGLONGHEX, false, true, Variant(0ULL), Variant(9ULL), NONE, 0, ACCEPTED, ""},
        {"parameter bit 1 writable from outside", T_INT, false, true, NONE, NONE, NONE, 2, ACCEPTED, ""},
        {"parameter bit 1 not writable from outside", T_INT, false, false, NONE, NONE, NONE, 2, ARGUMENT,
         "parameter variable must be external writable"},
        {"parameter bit 0 readable from outside", T_INT, true, true, NONE, NONE, NONE, 1, ARGUMENT,
         "parameter variable can not be external readable"},
        {"bit 2 is not a parameter", T_INT, true, false, NONE, NONE, NONE, 4, ACCEPTED, ""},
        {"type check comes before the parameter check", T_INT, true, true, NONE, NONE, s, 1, BAD_TYPE,
         "Variable Variant type discrepancy, required type is 0, but default value is "
         "initialized to 4"},
        {"type outside the catalogue", static_cast<Type>(9), false, true, NONE, NONE, NONE, 0, TYPE_NOT_FOUND,
         "string to zobase::Variant conversion problem. unknown type: 9"},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.outcome) {
        case ACCEPTED:
            EXPECT_NO_THROW(construct(c));
            break;
        case BAD_TYPE:
            expectThrowText<BadTypeException>([&] { construct(c); }, c.text);
            break;
        case ARGUMENT:
            expectThrowText<ArgumentException>([&] { construct(c); }, c.text);
            break;
        case TYPE_NOT_FOUND:
            expectThrowText<TypeNotFoundException>([&] { construct(c); }, c.text);
            break;
        // The constructor receives finished variants, so no conversion error can arise; the label
        // is there to cover the whole enum.
        case LEXICAL_CAST:
            ADD_FAILURE() << "the constructor parses no text";
            break;
        }
    }
}

// The texts are passed as default, maximum, minimum, the reverse of the constructor's order. The
// distinct numbers 5, 10 and 1 reveal a value that lands in the wrong field.
TEST(MakeVariableInfo, TakesTextsAsDefaultMaximumMinimum) {
    const VariableInfo info =
        makeVariableInfo("setpoint", "T_INT", true, false, false, true, std::string("5"), std::string("10"),
                         std::string("1"), "note", true, 2);
    EXPECT_EQ("setpoint", info.name);
    EXPECT_EQ(T_INT, info.type);
    EXPECT_TRUE(info.readable);
    EXPECT_FALSE(info.writable);
    EXPECT_FALSE(info.externalReadable);
    EXPECT_TRUE(info.externalWritable);
    EXPECT_TRUE(sameValue(Variant(5), info.defaultValue));
    EXPECT_TRUE(sameValue(Variant(10), info.maxValue));
    EXPECT_TRUE(sameValue(Variant(1), info.minValue));
    EXPECT_EQ("note", info.extraText);
    EXPECT_TRUE(info.extraFlag);
    EXPECT_EQ(2u, info.infoFlags);
}

TEST(MakeVariableInfo, ConvertsToTheTypesAlternativeAndKeepsAbsentTextsAbsent) {
    // Both texts give 26: with the prefix, 0x1A is 1 * 16 + 10, and without it the digits are read
    // as decimal, since hexadecimal 26 would be 38.
    const VariableInfo hex = makeVariableInfo("h", "T_UINTHEX", true, true, false, true, std::string("0x1A"),
                                              boost::none, std::string("26"), "", false, 0);
    EXPECT_TRUE(sameValue(Variant(26u), hex.defaultValue));
    EXPECT_TRUE(sameValue(Variant(26u), hex.minValue));
    EXPECT_FALSE(hex.maxValue);

    // An empty text is present and becomes an empty string value, whereas boost::none leaves the
    // field without a value.
    const VariableInfo text = makeVariableInfo("s", "T_STRING", true, true, false, true, std::string(""),
                                               boost::none, boost::none, "", false, 0);
    EXPECT_TRUE(sameValue(Variant(std::string()), text.defaultValue));
    EXPECT_FALSE(text.minValue);

    // With no texts there is nothing to convert, and T_UNKNOWN skips the parameter check, so bit 0
    // together with external reading is accepted.
    const VariableInfo unknown = makeVariableInfo("u", "T_UNKNOWN", true, true, true, true, boost::none,
                                                  boost::none, boost::none, "", false, 1);
    EXPECT_EQ(T_UNKNOWN, unknown.type);
}

// The bad texts are numbered in the order of conversion: with all three bad, bad1 from the minimum
// is reported, and once the minimum is valid, bad2 from the maximum. T_UNKNOWN is a valid name,
// but a text given with it fails during conversion, before the constructor could complain about
// the value.
TEST(MakeVariableInfo, ReportsTheFirstFailingStep) {
    const OptionalStringValue none;
    const struct {
        const char* what;
        const char* typeName;
        OptionalStringValue defaultText, maxText, minText;
        bool externalReadable;
        VariableInfoFlags infoFlags;
        Outcome outcome;
        const char* text;
    } cases[] = {
        {"unknown type name", "T_FOO", std::string("1"), none, none, false, 0, ARGUMENT,
         "Unknown string: T_FOO"},
        {"minimum converted first", "T_INT", std::string("bad3"), std::string("bad2"), std::string("bad1"),
         false, 0, LEXICAL_CAST,
         "casting problem from string: bad1 to "
         "zobase::Variant"},
        {"then maximum", "T_INT", std::string("bad3"), std::string("bad2"), std::string("1"), false, 0,
         LEXICAL_CAST, "casting problem from string: bad2 to zobase::Variant"},
        {"then default", "T_LONGLONG", std::string("bad3"), none, none, false, 0, LEXICAL_CAST,
         "casting problem from string: bad3 to zobase::Variant"},
        {"unknown type fails in conversion", "T_UNKNOWN", std::string("1"), none, none, false, 0,
         TYPE_NOT_FOUND, "string to zobase::Variant conversion problem. unknown type: 8"},
        {"constructor checks apply", "T_INT", std::string("1"), none, none, true, 1, ARGUMENT,
         "parameter variable can not be external readable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Defined once so that each branch below can run the same call with its own exception
        // type. It captures c by reference and is used only within this iteration.
        auto make = [&] {
            makeVariableInfo("v", c.typeName, true, true, c.externalReadable, true, c.defaultText, c.maxText,
                             c.minText, "", false, c.infoFlags);
        };
        switch (c.outcome) {
        case ARGUMENT:
            expectThrowText<ArgumentException>(make, c.text);
            break;
        case LEXICAL_CAST:
            expectThrowText<ValueLexicalCastException>(make, c.text);
            break;
        case TYPE_NOT_FOUND:
            expectThrowText<TypeNotFoundException>(make, c.text);
            break;
        // No case expects these outcomes. FAIL returns from the test at once, so later cases would
        // not run, unlike ADD_FAILURE in the constructor test, which lets the loop continue.
        case ACCEPTED:
        case BAD_TYPE:
            FAIL();
        }
    }
}
