/*
 * Checks the two-way mapping between type names and Type values, and the order of the alternatives
 * in Variant. The names sit in a table indexed by enum value, so a reordered enumerator shows up
 * as a mismatch. The two numberings differ, because hex types have a Type value but share an
 * alternative: T_LONGLONG is Type 3, while a long long sits at Variant index 2.
 */
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "zobase/src/Exception.h"
#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace {

using zobase::ArgumentException;
using zobase::Type;

// The position is the enum value, so entries must keep this order; T_ALERT, for example, has to
// stay at index 7.
const char* const TYPE_NAMES[] = {"T_INT",          "T_UINT",   "T_UINTHEX", "T_LONGLONG", "T_ULONGLONG",
                                  "T_ULONGLONGHEX", "T_STRING", "T_ALERT",   "T_UNKNOWN"};

TEST(Type, EveryNameReadsAsItsValueAndWritesBackUnchanged) {
    for (int value = 0; value < 9; ++value) {
        SCOPED_TRACE(TYPE_NAMES[value]);
        EXPECT_EQ(value, static_cast<int>(zobase::getTypeFromString(TYPE_NAMES[value])));
        EXPECT_EQ(TYPE_NAMES[value], zobase::getTypeAsString(static_cast<Type>(value)));
        EXPECT_EQ(TYPE_NAMES[value], zobase::getTypeAsString(zobase::getTypeFromString(TYPE_NAMES[value])));
    }
}

// Leading whitespace is skipped and reading stops at the next whitespace, so "\tT_STRING T_INT"
// gives T_STRING and the rest is ignored.
TEST(Type, FromStringTakesTheFirstWord) {
    EXPECT_EQ(zobase::T_UNKNOWN, zobase::getTypeFromString("T_UNKNOWN"));
    EXPECT_EQ(zobase::T_ALERT, zobase::getTypeFromString("  T_ALERT\n"));
    EXPECT_EQ(zobase::T_UINTHEX, zobase::getTypeFromString("T_UINTHEX trailing words"));
    EXPECT_EQ(zobase::T_STRING, zobase::getTypeFromString("\tT_STRING T_INT"));
}

// Matching is case-sensitive and covers the whole word, so an attached comma spoils it. Blank
// input yields an empty word, and the message then ends after the colon and space.
TEST(Type, FromStringRejectsOtherWords) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"t_int", "Unknown string: t_int"}, {"T_INT,", "Unknown string: T_INT,"},
        {"INT", "Unknown string: INT"},     {"", "Unknown string: "},
        {"   \n", "Unknown string: "},      {"T_ULONGLONGHEXX", "Unknown string: T_ULONGLONGHEXX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW_TEXT(ArgumentException, zobase::getTypeFromString(c.text), c.expected);
    }
}

TEST(Type, AsStringRejectsValuesOutsideTheTable) {
    EXPECT_EQ("T_ULONGLONGHEX", zobase::getTypeAsString(zobase::T_ULONGLONGHEX));
    EXPECT_THROW_TEXT(ArgumentException, zobase::getTypeAsString(static_cast<Type>(9)), "Unknown item: 9");
    EXPECT_THROW_TEXT(ArgumentException, zobase::getTypeAsString(static_cast<Type>(-3)), "Unknown item: -3");
}

TEST(Variant, AlternativeIndexIsTheZoTypeId) {
    zobase::Variant value;
    EXPECT_EQ(0, value.which());
    EXPECT_EQ(0, boost::get<int>(value));

    // Assignment changes the active alternative, here from the int 0 of default construction to
    // the string at index 4.
    value = std::string("text");
    EXPECT_EQ(4, value.which());
    EXPECT_EQ(1, zobase::Variant(1u).which());
    EXPECT_EQ(2, zobase::Variant(1ll).which());
    EXPECT_EQ(3, zobase::Variant(1ull).which());
    EXPECT_EQ(5, zobase::Variant(zobase::types::Alert()).which());

    value = 7ull;
    EXPECT_EQ(3, value.which());
    EXPECT_EQ(7ull, boost::get<unsigned long long>(value));
}

} // namespace
