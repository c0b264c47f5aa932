/*
 * Checks the stream operators of six enumerations against tables of value and name. The helpers
 * wrap writing and reading for any of the types, and checkTable uses them to take a table through
 * both directions and to probe the values next to its ends. The remaining tests pin down failure:
 * the thrown text, the target that keeps its value, and the stream state, which must be that of a
 * plain word extraction. Values are compared as int, so one set of helpers serves the different
 * types.
 */
#include <algorithm>
#include <climits>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "zobase/src/Exception.h"
#include "zobase/src/TextPresentation.h"
#include "zobase/src/Type.h"
#include "zobase/src/VariableState.h"
#include "zobase/src/VariableValueSource.h"
#include "zobase/src/Week.h"
#include "zobase/src/types/NotificationMethod.h"

namespace {

using zobase::ArgumentException;
using zobase::Type;
using zobase::VariableState;
using zobase::VariableValueSource;
using zobase::helpers::TextPresentation;
using zobase::helpers::Week;
using zobase::types::NotificationMethod;

// The value is held as int and not as the enumeration, so one table type fits all six; checkTable
// casts it to the type under test.
typedef std::vector<std::pair<int, std::string>> NameTable;

// The expected tables, in their lookup order.
const NameTable NOTIFICATION_METHOD_NAMES = {{0, "NM_EMAIL"}, {1, "NM_SMS"}, {2, "NM_UNKNOWN"}};
const NameTable TYPE_NAMES = {{0, "T_INT"},      {1, "T_UINT"},      {2, "T_UINTHEX"},
                              {3, "T_LONGLONG"}, {4, "T_ULONGLONG"}, {5, "T_ULONGLONGHEX"},
                              {6, "T_STRING"},   {7, "T_ALERT"},     {8, "T_UNKNOWN"}};
// Sunday has the value 0 but comes after Saturday, so position and value differ. checkTable must
// not take the first and last entries for the lowest and highest values.
const NameTable WEEK_NAMES = {{1, "Monday"},  {2, "Tuesday"},  {3, "Wednesday"}, {4, "Thursday"},
                              {5, "Friday"},  {6, "Saturday"}, {0, "Sunday"},    {7, "Weekdays"},
                              {8, "Weekend"}, {9, "Week"},     {10, "Unknown"}};
// Listed neither upwards nor downwards by value; together the entries still cover 0 to 5 without a
// gap.
const NameTable VALUE_SOURCE_NAMES = {{5, "VVS_CONFIGURATION_FILE"}, {3, "VVS_ZOPROTOCOL_INTERFACE"},
                                      {4, "VVS_LOCAL_STORAGE"},      {1, "VVS_LOGIC"},
                                      {2, "VVS_REMOTE_SRV"},         {0, "VVS_UNKNOWN"}};
const NameTable STATE_NAMES = {{0, "VS_EMPTY"},        {1, "VS_CREATED"},       {2, "VS_CHANGED"},
                               {3, "VS_SYNCHRONIZED"}, {4, "VS_DIRTY"},         {5, "VS_UPDATING"},
                               {6, "VS_ACKNOWLEDGED"}, {7, "VS_UPDATE_FAILED"}, {8, "VS_RESTORED"}};
const NameTable TEXT_PRESENTATION_NAMES = {
    {2, "Decimal"}, {3, "String"}, {1, "Temperature"}, {4, "Raw"}, {0, "Unknown"}};

// An unknown value throws out of the insertion, so the caller gets the exception and no text.
template <typename E> std::string written(E value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

template <typename E> E read(const std::string& text) {
    std::istringstream stream(text);
    // No table contains -7, so an extraction that returned without setting the value would show up
    // in the comparison.
    E value = static_cast<E>(-7);
    stream >> value;
    return value;
}

// Writes every value, reads every name back, and checks that the values
// just outside the table are rejected.
template <typename E> void checkTable(const char* label, const NameTable& table) {
    SCOPED_TRACE(label);
    // Starting from the opposite extremes makes the first entry set both bounds.
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.second);
        EXPECT_EQ(entry.second, written(static_cast<E>(entry.first)));
        EXPECT_EQ(entry.first, static_cast<int>(read<E>(entry.second)));
        // Reads back what was really written, so the two directions are also checked against each
        // other and not just against the table.
        EXPECT_EQ(entry.first, static_cast<int>(read<E>(written(static_cast<E>(entry.first)))));
        lowest = std::min(lowest, entry.first);
        highest = std::max(highest, entry.first);
    }
    // Only the two neighbours of the range are probed below, so a gap inside it would go unnoticed
    // without this check. For the week table it is 11 entries against 10 - 0 + 1.
    EXPECT_EQ(static_cast<int>(table.size()), highest - lowest + 1) << "values are not contiguous";
    // With the tables above the lowest value is 0, so this probes -1; the next check probes one
    // past the highest, such as 11 for the week.
    EXPECT_THROW_TEXT(ArgumentException, written(static_cast<E>(lowest - 1)),
                      "Unknown item: " + std::to_string(lowest - 1));
    EXPECT_THROW_TEXT(ArgumentException, written(static_cast<E>(highest + 1)),
                      "Unknown item: " + std::to_string(highest + 1));
}

TEST(EnumerationNames, EveryEntryOfEveryTableWritesAndReadsBack) {
    checkTable<NotificationMethod>("NOTIFICATION_METHODS", NOTIFICATION_METHOD_NAMES);
    checkTable<Type>("TYPES", TYPE_NAMES);
    checkTable<Week>("WEEK", WEEK_NAMES);
    checkTable<VariableValueSource>("VARIABLE_VALUE_SOURCES", VALUE_SOURCE_NAMES);
    checkTable<VariableState>("VARIABLE_STATES", STATE_NAMES);
    checkTable<TextPresentation>("TEXT_PRESENTATIONS", TEXT_PRESENTATION_NAMES);
}

TEST(EnumerationNames, UnknownValuesFailAndLeaveTheStreamUntouched) {
    {
        std::ostringstream stream;
        // The value 5 is one past the highest in its table. The name is looked up before any
        // output, so the stream stays empty and good.
        EXPECT_THROW_TEXT(ArgumentException, stream << static_cast<TextPresentation>(5), "Unknown item: 5");
        EXPECT_EQ("", stream.str());
        EXPECT_TRUE(stream.good());
    }
    EXPECT_THROW_TEXT(ArgumentException, written(static_cast<Type>(-1)), "Unknown item: -1");
    // The extremes of int show that the number is reported signed and in full.
    EXPECT_THROW_TEXT(ArgumentException, written(static_cast<Week>(INT_MIN)), "Unknown item: -2147483648");
    EXPECT_THROW_TEXT(ArgumentException, written(static_cast<NotificationMethod>(INT_MAX)),
                      "Unknown item: 2147483647");
}

TEST(EnumerationNames, FailedLookupNamesTheTemplateInstance) {
    // The expected text holds the signature of the lookup function as GCC spells it, with
    // {anonymous} and "[with T = ...]". Another compiler's spelling, or a change to that
    // function's name or parameters, needs new text here. The value 9 is one past T_UNKNOWN.
    const std::string nameFailure =
        testsupport::thrownMessage<ArgumentException>([] { written(static_cast<Type>(9)); });
    EXPECT_NE(std::string::npos,
              nameFailure.find(" const char* zobase::{anonymous}::getNameItem(const std::pair<T, "
                               "const char*>*, const std::pair<T, const char*>*, T) [with T = "
                               "zobase::Type] Unknown item: 9"))
        << nameFailure;

    // The same check for the reading direction, where the signature returns T and takes the name
    // as const char*.
    const std::string valueFailure =
        testsupport::thrownMessage<ArgumentException>([] { read<VariableState>("bogus"); });
    EXPECT_NE(std::string::npos,
              valueFailure.find(" T zobase::{anonymous}::getValueItem(const std::pair<T, const "
                                "char*>*, const std::pair<T, const char*>*, const char*) [with T = "
                                "zobase::VariableState] Unknown string: bogus"))
        << valueFailure;
}

// One failing read. A plain function pointer lets rows for different enumerations stand in one
// table, as the readInto instances share one signature.
struct UnknownName {
    const char* label;
    void (*readIt)(std::istream&);
    const char* input;
    const char* expectedText;
};

// Drops the value, unlike read, whose result type would differ from one enumeration to the next
// and so would not fit the pointer in UnknownName.
template <typename E> void readInto(std::istream& stream) {
    E value = static_cast<E>(-7);
    stream >> value;
}

// Each operator consults only its own table, and names match whole and by case.
const UnknownName UNKNOWN_NAMES[] = {
    {"lower-case day", readInto<Week>, "sunday", "Unknown string: sunday"},
    {"lower-case type", readInto<Type>, "t_int", "Unknown string: t_int"},
    {"comma belongs to the word", readInto<Type>, "T_INT, T_UINT", "Unknown string: T_INT,"},
    {"name prefix", readInto<VariableState>, "VS_DIRT", "Unknown string: VS_DIRT"},
    {"short state text", readInto<VariableState>, "DIRTY", "Unknown string: DIRTY"},
    {"week name in text presentations", readInto<TextPresentation>, "Monday", "Unknown string: Monday"},
    {"state name in value sources", readInto<VariableValueSource>, "VS_EMPTY", "Unknown string: VS_EMPTY"},
    {"type name in notification methods", readInto<NotificationMethod>, "T_INT", "Unknown string: T_INT"},
    {"empty stream", readInto<Week>, "", "Unknown string: "},
    {"only blanks", readInto<Type>, " \t\n ", "Unknown string: "},
};

TEST(EnumerationNames, UnknownNamesFailWithoutTouchingTheStreamState) {
    for (const UnknownName& c : UNKNOWN_NAMES) {
        SCOPED_TRACE(c.label);
        std::istringstream stream(c.input);
        EXPECT_THROW_TEXT(ArgumentException, c.readIt(stream), c.expectedText);

        // The state must be exactly what the word extraction alone leaves.
        std::istringstream reference(c.input);
        std::string word;
        reference >> word;
        // The state depends on the input: "sunday" runs to the end and sets eofbit, an empty or
        // blank input sets failbit as well, and "T_INT, T_UINT" stops at the blank and leaves the
        // stream good.
        EXPECT_EQ(reference.rdstate(), stream.rdstate());
    }
}

TEST(EnumerationNames, FailedReadKeepsTheTarget) {
    // No word at all, a name with an extra letter, and a name in the wrong case.
    for (const char* input : {"", "Sundays", "SUNDAY"}) {
        SCOPED_TRACE(input);
        std::istringstream stream(input);
        // Friday is neither 0 nor the Unknown entry, so a reset of the target to either would be
        // seen.
        Week day = zobase::helpers::W_FRIDAY;
        EXPECT_THROW(stream >> day, ArgumentException);
        EXPECT_EQ(zobase::helpers::W_FRIDAY, day);
    }
}

TEST(EnumerationNames, ReadConsumesOneWordAndLeavesTheRest) {
    std::istringstream stream("  VS_DIRTY rest");
    VariableState state = zobase::VS_EMPTY;
    stream >> state;
    EXPECT_EQ(zobase::VS_DIRTY, state);
    // Extraction stopped at the blank and not at the end of the input, so not even eofbit is set.
    EXPECT_TRUE(stream.good());
    // Stream buffer iterators do not skip blanks, so the one in front of "rest" shows that nothing
    // past the word was consumed.
    std::string rest(std::istreambuf_iterator<char>(stream), {});
    EXPECT_EQ(" rest", rest);

    // A tab separates words just as a blank does, and reads can be chained.
    std::istringstream two("VVS_LOGIC\tVVS_REMOTE_SRV");
    VariableValueSource first = zobase::VVS_UNKNOWN;
    VariableValueSource second = zobase::VVS_UNKNOWN;
    two >> first >> second;
    EXPECT_EQ(zobase::VVS_LOGIC, first);
    EXPECT_EQ(zobase::VVS_REMOTE_SRV, second);
}

TEST(EnumerationNames, LookupErrorsIgnoreTheStreamExceptionMask) {
    std::istringstream stream("bogus next");
    // With this mask the stream would throw its own ios failure if the operator set failbit.
    // Expecting ArgumentException proves that a failed lookup is not passed through the stream
    // state.
    stream.exceptions(std::ios::badbit | std::ios::failbit);
    Type type = zobase::T_STRING;
    EXPECT_THROW_TEXT(ArgumentException, stream >> type, "Unknown string: bogus");
    // The second word in the input matters: it makes the extraction of "bogus" end at a blank, so
    // eofbit stays clear too.
    EXPECT_EQ(std::ios::goodbit, stream.rdstate());
    EXPECT_EQ(zobase::T_STRING, type);

    std::ostringstream output;
    output.exceptions(std::ios::badbit | std::ios::failbit);
    EXPECT_THROW_TEXT(ArgumentException, output << static_cast<Type>(12), "Unknown item: 12");
    EXPECT_EQ(std::ios::goodbit, output.rdstate());
}

} // namespace
