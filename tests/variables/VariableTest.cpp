/*
 * Checks how a Variable converts, guards and reports its value. A typical case describes a
 * TestVariable with setInfo() and places a starting value with store(), because set() compares the
 * new value's alternative with the one already held. What set() hands over is read from the writes
 * list, while get() still shows the stored value. The DiagnosticString fixture relies on the order
 * of pieces in the diagnostic line, which decides the error that is reported.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "Support.h"
#include "zobase/src/Exception.h"
#include "zobase/src/Variable.h"

using namespace zobase;
using variables_tests::describe;
using variables_tests::expectThrowText;
using variables_tests::sameValue;
using variables_tests::TestVariable;

// Built from flags alone, a variable has no name, type or limits, yet its value already exists:
// zero held as an int, which is index 0 of Variant.
TEST(Variable, StartsWithAnUnknownFullyAccessibleDescriptionAndIntZero) {
    TestVariable variable(VF_LOCAL | VF_RR);
    const VariableInfo& info = variable.getInfo();

    EXPECT_EQ("", variable.getName());
    EXPECT_EQ(T_UNKNOWN, variable.getZoType());
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.writable);
    EXPECT_TRUE(info.externalReadable);
    EXPECT_TRUE(info.externalWritable);
    EXPECT_FALSE(info.defaultValue);
    EXPECT_FALSE(info.minValue);
    EXPECT_FALSE(info.maxValue);
    EXPECT_EQ("", info.extraText);
    EXPECT_FALSE(info.extraFlag);
    EXPECT_EQ(0u, info.infoFlags);
    EXPECT_TRUE(sameValue(Variant(0), variable.get()));
    EXPECT_EQ(0, variable.get().which());
    EXPECT_EQ(VVS_UNKNOWN, variable.getSource());
    EXPECT_EQ(static_cast<VariableFlags>(VF_LOCAL | VF_RR), variable.getFlags());
    EXPECT_FALSE(variable.isDigit());
}

// The rows set no bit, one bit or several, so a query that tested a neighbouring bit or the whole
// word would fail one of them.
TEST(Variable, FlagQueriesReadTheirOwnBits) {
    const struct {
        VariableFlags flags;
        bool remote, forced, testMode;
    } cases[] = {
        {0, false, false, false},
        {VF_REMOTE, true, false, false},
        {VF_FORCED, false, true, false},
        {VF_TEST_MODE, false, false, true},
        {VF_LOCAL | VF_RE | VF_RR, false, false, false},
        {VF_KNOWN_MASK, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TestVariable variable(c.flags);
        EXPECT_EQ(c.remote, variable.isRemote());
        EXPECT_EQ(c.forced, variable.isForced());
        EXPECT_EQ(c.testMode, variable.isTestMode());
    }
}

// Walks Type by number, which works because its constants run from 0 to 8 without gaps. T_INT (0)
// to T_ULONGLONGHEX (5) are digits; 6, 7 and 8 are not.
TEST(Variable, IsDigitForTheSixIntegerTypesOnly) {
    for (int t = T_INT; t <= T_UNKNOWN; ++t) {
        SCOPED_TRACE(t);
        TestVariable variable;
        variable.setInfo(describe("v", static_cast<Type>(t)));
        EXPECT_EQ(t <= T_ULONGLONGHEX, variable.isDigit());
    }
}

// Forcing is a flag and not a counter: after two force() calls, one unforce() clears it. Neither
// call may send a write to the host.
TEST(Variable, ForceAndUnforceChangeOnlyTheForcedBit) {
    const VariableFlags others = VF_REMOTE | VF_LOCAL | VF_TEST_MODE | VF_RR;
    TestVariable variable(others);

    variable.unforce();
    EXPECT_EQ(others, variable.getFlags());
    variable.force();
    variable.force();
    EXPECT_TRUE(variable.isForced());
    EXPECT_EQ(others | VF_FORCED, variable.getFlags());
    variable.unforce();
    EXPECT_FALSE(variable.isForced());
    EXPECT_EQ(others, variable.getFlags());
    EXPECT_TRUE(variable.writes.empty());
}

// A value of the same alternative as the stored one is passed on as it is, whatever the declared
// type. Otherwise a digit type converts it and the other types let it through. So int -1 stays -1
// over a stored int 0 even for T_UINTHEX, but becomes 4294967295 over a stored 0u. For T_INT,
// 4294967297 is 2^32 + 1, and its low 32 bits leave 1.
TEST(Variable, SetHandsTheHostTheValueInTheRightAlternative) {
    const struct {
        const char* what;
        Variant stored;
        Type declared;
        Variant given;
        Variant expected;
    } cases[] = {
        {"int to long long", 7LL, T_LONGLONG, 5, 5LL},
        {"same alternative, unconverted", 0, T_UINTHEX, -1, -1},
        {"same alternative despite declared type", 3u, T_INT, 9u, 9u},
        {"int wraps into unsigned", 0u, T_UINTHEX, -1, 4294967295u},
        {"long long truncated to int", 0, T_INT, 4294967297LL, 1},
        {"negative into unsigned 64", 0, T_ULONGLONG, -1LL, 18446744073709551615ULL},
        {"unsigned into hex 64", 0, T_ULONGLONGHEX, 255u, 255ULL},
        {"unsigned 64 read back as signed", 0, T_LONGLONG, 18446744073709551615ULL, -1LL},
        {"numeric text into digit type", 0, T_LONGLONG, std::string(" 42x"), 42LL},
        {"string on still-int string variable", 0, T_STRING, std::string("abc"), std::string("abc")},
        {"number on string variable", std::string("old"), T_STRING, 12, 12},
        {"number on alert variable", types::Alert(), T_ALERT, 3, 3},
        {"unknown type passes through", 5LL, T_UNKNOWN, 2u, 2u},
        {"alert on int variable holding alert", types::Alert(), T_INT, types::Alert(), types::Alert()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestVariable variable;
        variable.setInfo(describe("v", c.declared));
        variable.store(c.stored);

        variable.set(c.given);

        ASSERT_EQ(1u, variable.writes.size());
        EXPECT_TRUE(sameValue(c.expected, variable.writes[0].first));
        EXPECT_TRUE(variable.writes[0].second);
        // Storing is the host's business.
        EXPECT_TRUE(sameValue(c.stored, variable.get()));
    }
}

// A forced variable with both rights switched off still hands the host its value, converted from
// long long 7 to int 7.
TEST(Variable, SetIgnoresAccessRightsAndTheForcedBit) {
    TestVariable variable(VF_FORCED);
    variable.setInfo(describe("input", T_INT, false, false));

    variable.set(Variant(7LL));

    ASSERT_EQ(1u, variable.writes.size());
    EXPECT_TRUE(sameValue(Variant(7), variable.writes[0].first));
}

// Conversion runs before the host is called, so a failed one leaves no write behind.
TEST(Variable, SetPassesConversionAndHostErrorsThrough) {
    TestVariable variable;
    variable.setInfo(describe("v", T_INT));

    expectThrowText<TypeNotSupportedException>([&] { variable.set(std::string("abc")); },
                                               "zobase::Variant to digit conversion problem: abc");
    expectThrowText<TypeNotSupportedException>(
        [&] { variable.set(types::Alert()); },
        "zobase::Variant to digit conversion problem. not supported type type: "
        "zobase::types::Alert");
    EXPECT_TRUE(variable.writes.empty());

    variable.failWrites = true;
    // An int over the stored int needs no conversion and reaches the host; the write is recorded
    // before the throw, hence the count of 1.
    EXPECT_THROW(variable.set(1), std::runtime_error);
    EXPECT_EQ(1u, variable.writes.size());
}

TEST(Variable, GetAsDigitChecksReadabilityButGetDoesNot) {
    TestVariable variable;
    variable.setInfo(describe("secret", T_INT, false));
    variable.store(41);

    EXPECT_TRUE(sameValue(Variant(41), variable.get()));
    expectThrowText<IsNotReadableException>([&] { variable.getAsDigit(); },
                                            "Variable secret is not readable");
}

// The held value decides the result, not the declared T_STRING. An unsigned 64-bit value above
// LLONG_MAX keeps its bits, so 18446744073709551615 reads as -1. Text is read up to the first
// character that cannot continue a decimal number.
TEST(Variable, GetAsDigitReadsTheStoredValueAsSigned64) {
    const struct {
        Variant stored;
        long long expected;
    } cases[] = {
        {-5, -5},
        {4294967295u, 4294967295LL},
        {LLONG_MIN, LLONG_MIN},
        {18446744073709551615ULL, -1},
        {std::string(" -12xyz"), -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TestVariable variable;
        variable.setInfo(describe("v", T_STRING));
        variable.store(c.stored);
        EXPECT_EQ(c.expected, variable.getAsDigit());
    }

    TestVariable alert;
    alert.setInfo(describe("v", T_ALERT));
    alert.store(types::Alert());
    EXPECT_THROW(alert.getAsDigit(), TypeNotSupportedException);
}

// Starts from a variable whose pieces can all be printed, so that a test can spoil one and know
// which error to expect.
class DiagnosticString : public ::testing::Test {
protected:
    DiagnosticString() : variable(VF_REMOTE | VF_FORCED) {
        variable.setInfo(describe("temp", T_UINTHEX));
        variable.store(255u);
        variable.setSource(VVS_LOGIC);
        variable.status = VS_DIRTY;
    }

    // The error text begins with the location that ZOBASE_THROW adds, so tail holds only the
    // message that follows it.
    void expectFailure(const std::string& tail) {
        const std::string text = variable.getDiagnosticString();
        const std::string head =
            "Unable to get diagnostic string for variable: " + variable.getName() + ". Error occurred: ";
        // rfind from position 0 can match only at the start, which makes this a prefix test and
        // keeps the substr below in range.
        ASSERT_EQ(0u, text.rfind(head, 0)) << text;
        EXPECT_TRUE(variables_tests::hasThrowerText(text.substr(head.size()), tail));
    }

    TestVariable variable;
};

TEST_F(DiagnosticString, DescribesAGoodVariableOnOneLine) {
    EXPECT_EQ(
        "NAME: temp, VAL: 0x000000ff, TYPE: T_UINTHEX, FLAGS: RV|FC, STATUS: DIRTY, "
        "VSRC: LOGIC",
        variable.getDiagnosticString());
}

// T_UNKNOWN is 8, outside the types that can be written as text, so the VAL piece fails before
// FLAGS is reached.
TEST_F(DiagnosticString, FreshVariableCannotPrintItsUnknownTypedValue) {
    TestVariable fresh(64); // the unknown flag comes later in the line and must not win
    const std::string text = fresh.getDiagnosticString();
    const std::string head = "Unable to get diagnostic string for variable: . Error occurred: ";
    ASSERT_EQ(0u, text.rfind(head, 0)) << text;
    EXPECT_TRUE(variables_tests::hasThrowerText(
        text.substr(head.size()),
        "zobase::Variant to string conversion problem. not supported type type: 8"));
}

TEST_F(DiagnosticString, ReportsEachFailingPieceInsteadOfThrowing) {
    {
        SCOPED_TRACE("unknown flag");
        // VF_REMOTE adds 1 to the unknown 128, giving the 129 in the message. T_INT over the
        // starting int 0 lets VAL and TYPE succeed first.
        TestVariable other(VF_REMOTE | 128);
        other.setInfo(describe("temp", T_INT));
        const std::string text = other.getDiagnosticString();
        const std::string head = "Unable to get diagnostic string for variable: temp. Error occurred: ";
        ASSERT_EQ(0u, text.rfind(head, 0)) << text;
        EXPECT_TRUE(variables_tests::hasThrowerText(
            text.substr(head.size()), "Flags variable 129 contains at least one not known flag"));
    }
    {
        SCOPED_TRACE("unknown state");
        variable.status = static_cast<VariableState>(9);
        expectFailure("Not known variable status: 9");
        // STATUS is written before VSRC, so without a valid state the next block would meet the
        // status error again.
        variable.status = VS_RESTORED;
    }
    {
        SCOPED_TRACE("unknown source");
        variable.setSource(static_cast<VariableValueSource>(-1));
        expectFailure("Not known variable value source: -1");
    }
}

// A thrown object that is not a std::exception has no text to add, so the result ends after the
// colon.
TEST_F(DiagnosticString, NonStandardErrorGivesTheUnknownErrorForm) {
    variable.throwFromStatus = true;
    EXPECT_EQ("Unable to get diagnostic string for variable: temp. Unknown error occurred: ",
              variable.getDiagnosticString());
}
