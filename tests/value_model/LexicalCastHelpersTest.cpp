/*
 * Checks the conversions between text, zobase::Variant and plain numbers. A Type value picks the
 * alternative that parsed text ends up in, the hex or decimal form when writing, and the target of
 * a numeric conversion. Results are compared by held alternative as well as by value, since equal
 * numbers of different width or sign would otherwise pass for each other. The failure tests
 * compare the thrown texts, including type numbers and errors passed on from Alert.
 */
#include <climits>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "zobase/src/Exception.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace {

using zobase::OptionalStringValue;
using zobase::Type;
using zobase::Variant;
using zobase::types::Alert;

// The same alert as an object and, below, as its JSON text. The tables use the two as input and
// expected output in both directions, so they must be changed together.
const Alert SAMPLE_ALERT(zobase::types::NM_SMS, "r", "t", "u", 5);
const char* const SAMPLE_JSON = R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"5"})";

// Alternative and value must both match.
::testing::AssertionResult sameVariant(const Variant& expected, const Variant& actual) {
    // The failure text gives the alternative's index next to the value, because Variant(26) and
    // Variant(26u) both print as 26.
    if (expected.which() == actual.which() && expected == actual) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected alternative " << expected.which() << " \"" << zobase::getVariantAsString(expected)
           << "\", got alternative " << actual.which() << " \"" << zobase::getVariantAsString(actual) << "\"";
}

// The prefix in the text decides the base, not the type: "26" stays decimal under T_UINTHEX and
// "0X10" is 16 under T_INT. Hex text gives the bits, so 0xFFFFFFFF as T_INT is -1, and a minus
// sign on an unsigned type wraps to the top of the range. Leading blanks are skipped, even after
// the prefix, and reading stops at the first character that does not fit, so " 42abc" is 42.
// Strings keep their blanks.
TEST(GetVariantFromString, ParsesIntoThePairedAlternative) {
    const struct {
        Type type;
        const char* text;
        Variant expected;
    } cases[] = {
        {zobase::T_UINTHEX, "0x1A", Variant(26u)},
        {zobase::T_UINTHEX, "26", Variant(26u)},
        {zobase::T_INT, "0X10", Variant(16)},
        {zobase::T_INT, "0xFFFFFFFF", Variant(-1)},
        {zobase::T_INT, "-2147483648", Variant(INT_MIN)},
        {zobase::T_INT, " 42abc", Variant(42)},
        {zobase::T_INT, "+7", Variant(7)},
        {zobase::T_UINT, "-1", Variant(4294967295u)},
        {zobase::T_UINT, "0x ff", Variant(255u)},
        {zobase::T_LONGLONG, "0x8000000000000000", Variant(LLONG_MIN)},
        {zobase::T_LONGLONG, "-9223372036854775808", Variant(LLONG_MIN)},
        {zobase::T_ULONGLONG, "18446744073709551615", Variant(ULLONG_MAX)},
        {zobase::T_ULONGLONG, "-1", Variant(ULLONG_MAX)},
        {zobase::T_ULONGLONGHEX, "0xffffffffffffffff", Variant(ULLONG_MAX)},
        {zobase::T_ULONGLONGHEX, "4294967296", Variant(4294967296ull)},
        {zobase::T_STRING, "  keeps  blanks \n", Variant(std::string("  keeps  blanks \n"))},
        {zobase::T_STRING, "", Variant(std::string())},
        {zobase::T_ALERT, SAMPLE_JSON, Variant(SAMPLE_ALERT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " \"" + c.text + "\"");
        EXPECT_TRUE(sameVariant(c.expected, zobase::getVariantFromString(c.type, std::string(c.text))));
    }
}

TEST(GetVariantFromString, AbsentTextGivesTheEmptyPairedAlternative) {
    // Indexed by the number of the type, so the entries must stay in the order of the enumeration,
    // from T_INT at 0 to T_ALERT at 7. The hex types share the alternative of their decimal
    // partners.
    const Variant expected[] = {Variant(0),
                                Variant(0u),
                                Variant(0u),
                                Variant(0ll),
                                Variant(0ull),
                                Variant(0ull),
                                Variant(std::string()),
                                Variant(Alert())};
    // Stops before 8, T_UNKNOWN, which has no alternative and throws even without text.
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(
            sameVariant(expected[type], zobase::getVariantFromString(static_cast<Type>(type), boost::none)));
    }
}

TEST(GetVariantFromString, FailedIntegerParsesNameTheTextAndTheParser) {
    // The inputs have no digit to start from: a word, nothing, a bare prefix in either case, a
    // prefix before a letter that is not a hex digit, a lone sign, and blanks. The last member
    // names the integer type whose parser must have failed, as GCC spells it. Its bracket is left
    // open, so whatever follows the type is not compared.
    const struct {
        Type type;
        const char* text;
        const char* instance;
    } cases[] = {
        {zobase::T_INT, "abc", "[with T = int"},
        {zobase::T_LONGLONG, "", "[with T = long long int"},
        {zobase::T_UINT, "0x", "[with T = unsigned int"},
        {zobase::T_UINTHEX, "0X", "[with T = unsigned int"},
        {zobase::T_ULONGLONG, "0xg1", "[with T = long long unsigned int"},
        {zobase::T_ULONGLONGHEX, "-", "[with T = long long unsigned int"},
        {zobase::T_INT, "   ", "[with T = int"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = testsupport::thrownMessage<zobase::ValueLexicalCastException>(
            [&] { zobase::getVariantFromString(c.type, std::string(c.text)); });
        // The message is searched for three things: the text with the input in it, the signature
        // of the function that threw, and the parser's type. A failure thus tells which integer
        // width was really tried.
        EXPECT_TRUE(testsupport::hasThrowerText(
            message, std::string("casting problem from string: ") + c.text + " to zobase::Variant"));
        EXPECT_NE(std::string::npos,
                  message.find(" zobase::Variant zobase::{anonymous}::getVariant(const std::string&) "))
            << message;
        EXPECT_NE(std::string::npos, message.find(c.instance)) << message;
    }
}

TEST(GetVariantFromString, TypesWithoutConversionFailWithOrWithoutText) {
    // Absent text does not fall back to an empty value here, as it does for the types that have an
    // alternative.
    for (const OptionalStringValue& text : {OptionalStringValue(), OptionalStringValue("1")}) {
        EXPECT_THROW_TEXT(zobase::TypeNotFoundException,
                          zobase::getVariantFromString(zobase::T_UNKNOWN, text),
                          "string to zobase::Variant conversion problem. unknown type: 8");
        // The message prints the type's number as unsigned, so -1 appears as 4294967295.
        EXPECT_THROW_TEXT(zobase::TypeNotFoundException,
                          zobase::getVariantFromString(static_cast<Type>(-1), text),
                          "string to zobase::Variant conversion problem. unknown type: 4294967295");
    }
}

TEST(GetVariantFromString, RejectedAlertTextPassesTheAlertErrorThrough) {
    const std::string text = R"({"nm":"NM_SMS"})";
    // The braces are needed: Alert(text); as a statement would declare a new default Alert called
    // text and parse nothing.
    const std::string direct =
        testsupport::thrownMessage<zobase::TypeMarshallingException>([&] { Alert{text}; });
    const std::string converted = testsupport::thrownMessage<zobase::TypeMarshallingException>(
        [&] { zobase::getVariantFromString(zobase::T_ALERT, text); });
    EXPECT_FALSE(direct.empty());
    // Equality of the full messages, location included, shows that the conversion neither wraps
    // nor rethrows the alert's error as its own.
    EXPECT_EQ(direct, converted);
    // The name is looked up before the missing rcp is noticed, so this text fails with the other
    // exception type, which must get through as well.
    EXPECT_THROW(zobase::getVariantFromString(zobase::T_ALERT, std::string("{\"nm\":\"x\"}")),
                 zobase::ArgumentException);
}

// The width follows what the variant holds: 255u gives 8 hex digits and 255ull gives 16, both
// under T_UINTHEX, while 7u under T_ULONGLONGHEX still gives 8. Negative numbers show their bits.
// Strings and alerts have no hex form and come out unchanged. In decimal the held sign counts, so
// 4294967295u stays positive even under T_INT.
TEST(GetVariantAsString, DeclaredTypeChoosesHexOrDecimalHeldAlternativeTheWidth) {
    const struct {
        Type type;
        Variant value;
        const char* expected;
    } cases[] = {
        {zobase::T_UINTHEX, Variant(255u), "0x000000ff"},
        {zobase::T_UINTHEX, Variant(-1), "0xffffffff"},
        {zobase::T_UINTHEX, Variant(255ull), "0x00000000000000ff"},
        {zobase::T_ULONGLONGHEX, Variant(7u), "0x00000007"},
        {zobase::T_ULONGLONGHEX, Variant(-1ll), "0xffffffffffffffff"},
        {zobase::T_ULONGLONGHEX, Variant(std::string("as is")), "as is"},
        {zobase::T_UINTHEX, Variant(SAMPLE_ALERT), SAMPLE_JSON},
        {zobase::T_INT, Variant(4294967295u), "4294967295"},
        {zobase::T_INT, Variant(INT_MIN), "-2147483648"},
        {zobase::T_STRING, Variant(-5), "-5"},
        {zobase::T_INT, Variant(std::string(" text ")), " text "},
        {zobase::T_LONGLONG, Variant(LLONG_MIN), "-9223372036854775808"},
        {zobase::T_ULONGLONG, Variant(ULLONG_MAX), "18446744073709551615"},
        {zobase::T_ALERT, Variant(SAMPLE_ALERT), SAMPLE_JSON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, zobase::getVariantAsString(c.type, c.value));
    }
    // Written hex is padded and prefixed, so text already in that form survives reading and
    // writing unchanged.
    EXPECT_EQ("0x0000abcd", zobase::getVariantAsString(
                                zobase::T_UINTHEX,
                                zobase::getVariantFromString(zobase::T_UINTHEX, std::string("0x0000abcd"))));
}

TEST(GetVariantAsString, TypesWithoutTextFormFail) {
    // The type is refused although the variant holds an ordinary number, so the held value alone
    // is not enough for the typed form.
    EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                      zobase::getVariantAsString(zobase::T_UNKNOWN, Variant(0)),
                      "zobase::Variant to string conversion problem. not supported type type: 8");
    // Printed as unsigned again: -2 becomes 4294967294.
    EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                      zobase::getVariantAsString(static_cast<Type>(-2), Variant(0)),
                      "zobase::Variant to string conversion problem. not supported type type: 4294967294");
}

// Without a type the held alternative decides alone, and there is no way to ask for hex. The same
// 64 set bits print as -1 when signed and as 18446744073709551615 when unsigned.
TEST(GetVariantAsString, UntypedFormWritesDecimalTextOrJson) {
    EXPECT_EQ("-5", zobase::getVariantAsString(Variant(-5)));
    EXPECT_EQ("4294967295", zobase::getVariantAsString(Variant(4294967295u)));
    EXPECT_EQ("-1", zobase::getVariantAsString(Variant(-1ll)));
    EXPECT_EQ("18446744073709551615", zobase::getVariantAsString(Variant(ULLONG_MAX)));
    EXPECT_EQ("x y", zobase::getVariantAsString(Variant(std::string("x y"))));
    EXPECT_EQ(SAMPLE_JSON, zobase::getVariantAsString(Variant(SAMPLE_ALERT)));
}

TEST(GetVariantAsString, UnwritableAlertBecomesABadTypeError) {
    // No method has the value 7, so the alert can be held in a variant but not written.
    const Alert broken(static_cast<zobase::types::NotificationMethod>(7), "", "", "", 0);
    // The inner message carries its own location, so it is taken from a direct call and not
    // spelled out. Unlike a parsing error, which passes through as it is, a writing error is
    // wrapped in another exception type with this message inside.
    const std::string inner =
        testsupport::thrownMessage<zobase::ArgumentException>([&] { broken.toString(); });
    EXPECT_THROW_TEXT(zobase::BadTypeException, zobase::getVariantAsString(Variant(broken)),
                      std::string("zobase::Variant to string conversion problem. is not a string: ") +
                          typeid(Alert).name() + "(error: " + inner + ")");
}

// The result is a long long, so unsigned values above its range wrap: ULLONG_MAX gives -1 and
// 9223372036854775808 gives LLONG_MIN. Text is read as decimal only, unlike in
// getVariantFromString, so "0x10" stops at the x and gives 0.
TEST(GetVariantAsDigit, ReadsEveryNumericAlternativeAndDecimalText) {
    const struct {
        Variant value;
        long long expected;
    } cases[] = {
        {Variant(-5), -5},
        {Variant(INT_MIN), INT_MIN},
        {Variant(4294967295u), 4294967295ll},
        {Variant(LLONG_MIN), LLONG_MIN},
        {Variant(ULLONG_MAX), -1},
        {Variant(9223372036854775808ull), LLONG_MIN},
        {Variant(std::string(" -12xyz")), -12},
        {Variant(std::string("0x10")), 0},
        {Variant(std::string("+9223372036854775807")), LLONG_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, zobase::getVariantAsDigit(c.value));
    }
}

TEST(GetVariantAsDigit, TextThatDoesNotScanAndAlertsFail) {
    // None of these has a digit to begin with. The offending text ends the message, so for an
    // empty string it stops after the colon and blank.
    for (const char* text : {"abc", "", "  ", "-x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                          zobase::getVariantAsDigit(Variant(std::string(text))),
                          std::string("zobase::Variant to digit conversion problem: ") + text);
    }
    // An alert has no numeric form at all, and its message names the class instead of the value.
    EXPECT_THROW_TEXT(
        zobase::TypeNotSupportedException, zobase::getVariantAsDigit(Variant(SAMPLE_ALERT)),
        "zobase::Variant to digit conversion problem. not supported type type: zobase::types::Alert");
}

// Narrowing keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 0x1234567890 gives
// 0x34567890. Widening follows the sign of the held value, so 4294967295u stays 4294967295 as
// T_LONGLONG, while -1 becomes ULLONG_MAX as T_ULONGLONG.
TEST(GetVariantAsDigit, TypedFormBringsTheNumberToThePairedAlternative) {
    const struct {
        Type type;
        Variant value;
        Variant expected;
    } cases[] = {
        {zobase::T_INT, Variant(4294967297ll), Variant(1)},
        {zobase::T_INT, Variant(4294967295u), Variant(-1)},
        {zobase::T_UINT, Variant(-1), Variant(4294967295u)},
        {zobase::T_UINTHEX, Variant(0x1234567890ull), Variant(0x34567890u)},
        {zobase::T_LONGLONG, Variant(4294967295u), Variant(4294967295ll)},
        {zobase::T_LONGLONG, Variant(ULLONG_MAX), Variant(-1ll)},
        {zobase::T_ULONGLONG, Variant(-1), Variant(ULLONG_MAX)},
        {zobase::T_ULONGLONGHEX, Variant(std::string("42")), Variant(42ull)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(sameVariant(c.expected, zobase::getVariantAsDigit(c.type, c.value)));
    }
}

TEST(GetVariantAsDigit, TypedFormRejectsNonDigitTypes) {
    // The number 1 converts without trouble, so the refusal comes from the type alone.
    EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                      zobase::getVariantAsDigit(zobase::T_STRING, Variant(1)), "T_STRING is not digit type");
    EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                      zobase::getVariantAsDigit(zobase::T_ALERT, Variant(1)), "T_ALERT is not digit type");
    EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                      zobase::getVariantAsDigit(zobase::T_UNKNOWN, Variant(1)),
                      "T_UNKNOWN is not digit type");
    // The refusal writes the type by name, and 9 has none, so the error of that name lookup comes
    // out in place of the usual one.
    EXPECT_THROW_TEXT(zobase::ArgumentException, zobase::getVariantAsDigit(static_cast<Type>(9), Variant(1)),
                      "Unknown item: 9");
    // The value is read before the type is looked at.
    EXPECT_THROW_TEXT(
        zobase::TypeNotSupportedException, zobase::getVariantAsDigit(zobase::T_STRING, Variant(SAMPLE_ALERT)),
        "zobase::Variant to digit conversion problem. not supported type type: zobase::types::Alert");
    // Here both are bad, the text and the type, and the error is the one about the text.
    EXPECT_THROW_TEXT(zobase::TypeNotSupportedException,
                      zobase::getVariantAsDigit(static_cast<Type>(9), Variant(std::string("z"))),
                      "zobase::Variant to digit conversion problem: z");
}

} // namespace
