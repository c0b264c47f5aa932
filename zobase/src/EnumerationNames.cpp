// Name tables of the framework's enumerations and the stream operators that
// write and read those names.

#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "zobase/src/EnumerationTables.h"
#include "zobase/src/LocatedThrow.h"
#include "zobase/src/TextPresentation.h"
#include "zobase/src/Type.h"
#include "zobase/src/VariableState.h"
#include "zobase/src/VariableValueSource.h"
#include "zobase/src/Week.h"
#include "zobase/src/types/NotificationMethod.h"

namespace zobase {

// Lookups walk each table from its first entry, so the order is part of the contract.
const std::pair<types::NotificationMethod, const char*> NOTIFICATION_METHODS[] = {
    {types::NM_EMAIL, "NM_EMAIL"},
    {types::NM_SMS, "NM_SMS"},
    {types::NM_UNKNOWN, "NM_UNKNOWN"},
};

// T_UNKNOWN has a name here although no value can be converted to or from text under it, so it can
// still be written and read as a type.
const std::pair<Type, const char*> TYPES[] = {
    {T_INT, "T_INT"},           {T_UINT, "T_UINT"},           {T_UINTHEX, "T_UINTHEX"},
    {T_LONGLONG, "T_LONGLONG"}, {T_ULONGLONG, "T_ULONGLONG"}, {T_ULONGLONGHEX, "T_ULONGLONGHEX"},
    {T_STRING, "T_STRING"},     {T_ALERT, "T_ALERT"},         {T_UNKNOWN, "T_UNKNOWN"},
};

// Names carry no W_ prefix. W_WEEKDAYS, W_WEEKEND and W_WEEK are entries of their own, matched by
// equality like the single days and not split into days.
const std::pair<helpers::Week, const char*> WEEK[] = {
    {helpers::W_MONDAY, "Monday"},     {helpers::W_TUESDAY, "Tuesday"},   {helpers::W_WEDNESDAY, "Wednesday"},
    {helpers::W_THURSDAY, "Thursday"}, {helpers::W_FRIDAY, "Friday"},     {helpers::W_SATURDAY, "Saturday"},
    {helpers::W_SUNDAY, "Sunday"},     {helpers::W_WEEKDAYS, "Weekdays"}, {helpers::W_WEEKEND, "Weekend"},
    {helpers::W_WEEK, "Week"},         {helpers::W_UNKNOWN, "Unknown"},
};

// Keep each name in these tables a single word: readName() stops at white space, so a name with a
// blank could be written but not read back.
const std::pair<VariableValueSource, const char*> VARIABLE_VALUE_SOURCES[] = {
    {VVS_CONFIGURATION_FILE, "VVS_CONFIGURATION_FILE"},
    {VVS_ZOPROTOCOL_INTERFACE, "VVS_ZOPROTOCOL_INTERFACE"},
    {VVS_LOCAL_STORAGE, "VVS_LOCAL_STORAGE"},
    {VVS_LOGIC, "VVS_LOGIC"},
    {VVS_REMOTE_SRV, "VVS_REMOTE_SRV"},
    {VVS_UNKNOWN, "VVS_UNKNOWN"},
};

// A state added to the enumeration needs an entry here; without one, nameOf() gives null and the
// stream operator throws.
const std::pair<VariableState, const char*> VARIABLE_STATES[] = {
    {VS_EMPTY, "VS_EMPTY"},
    {VS_CREATED, "VS_CREATED"},
    {VS_CHANGED, "VS_CHANGED"},
    {VS_SYNCHRONIZED, "VS_SYNCHRONIZED"},
    {VS_DIRTY, "VS_DIRTY"},
    {VS_UPDATING, "VS_UPDATING"},
    {VS_ACKNOWLEDGED, "VS_ACKNOWLEDGED"},
    {VS_UPDATE_FAILED, "VS_UPDATE_FAILED"},
    {VS_RESTORED, "VS_RESTORED"},
};

// "Unknown" also appears in WEEK. The two do not clash, because each operator searches only the
// table of its own enumeration.
const std::pair<helpers::TextPresentation, const char*> TEXT_PRESENTATIONS[] = {
    {helpers::TP_DECIMAL, "Decimal"},         {helpers::TP_STRING, "String"},
    {helpers::TP_TEMPERATURE, "Temperature"}, {helpers::TP_RAW, "Raw"},
    {helpers::TP_UNKNOWN, "Unknown"},
};

namespace {

// Null when the table has no entry for value.
template <typename T>
const char* findName(const std::pair<T, const char*>* begin, const std::pair<T, const char*>* end, T value) {
    // The range is half open, and the first entry with an equal value wins.
    for (const std::pair<T, const char*>* entry = begin; entry != end; ++entry) {
        if (entry->first == value) {
            return entry->second;
        }
    }
    return nullptr;
}

// The throwing form of findName(): a value without an entry becomes an ArgumentException, so
// callers never get null. Type 9, for example, ends in "Unknown item: 9".
template <typename T>
const char* getNameItem(const std::pair<T, const char*>* begin, const std::pair<T, const char*>* end,
                        T value) {
    if (const char* name = findName(begin, end, value)) {
        return name;
    }
    // The enumerations have a fixed 32-bit underlying type, so any stored
    // value is representable and prints as a plain signed number.
    const long long number = static_cast<typename std::underlying_type<T>::type>(value);
    ZOBASE_THROW(ArgumentException, "Unknown item: " + boost::lexical_cast<std::string>(number));
}

// The reverse search. The whole name must match, including case, so "t_int" is refused. An unknown
// word throws instead of falling back to the enumeration's unknown member.
template <typename T>
T getValueItem(const std::pair<T, const char*>* begin, const std::pair<T, const char*>* end,
               const char* name) {
    for (const std::pair<T, const char*>* entry = begin; entry != end; ++entry) {
        if (std::strcmp(entry->second, name) == 0) {
            return entry->first;
        }
    }
    ZOBASE_THROW(ArgumentException, std::string("Unknown string: ") + name);
}

// N is deduced from the array reference, so a table can grow without changing its callers. A
// pointer in its place would lose the length that std::end needs.
template <typename T, std::size_t N>
std::ostream& writeName(std::ostream& stream, const std::pair<T, const char*> (&table)[N], T value) {
    // Look up first so that a failed lookup leaves the stream untouched.
    const char* name = getNameItem(std::begin(table), std::end(table), value);
    stream << name;
    return stream;
}

template <typename T, std::size_t N>
std::istream& readName(std::istream& stream, const std::pair<T, const char*> (&table)[N], T& value) {
    // The word is looked up even when extraction failed: an empty word then
    // reports the missing name instead of silently keeping the old value.
    std::string word;
    // Skips leading white space and stops at the next, so "T_INT T_UINT" is consumed by two
    // separate reads.
    stream >> word;
    // The assignment happens only after a successful lookup. When the lookup throws, value keeps
    // its old content, but the word has already been taken from the stream.
    value = getValueItem(std::begin(table), std::end(table), word.c_str());
    return stream;
}

} // namespace

namespace enumnames {

// Returns null instead of throwing, so the caller must test the result before using it. The
// pointer refers to a string literal and stays valid for the whole run.
const char* nameOf(VariableState value) {
    return findName(std::begin(VARIABLE_STATES), std::end(VARIABLE_STATES), value);
}

const char* nameOf(VariableValueSource value) {
    return findName(std::begin(VARIABLE_VALUE_SOURCES), std::end(VARIABLE_VALUE_SOURCES), value);
}

} // namespace enumnames
} // namespace zobase

// Type is an unscoped enumeration, so where this operator is not declared, the same expression
// would convert to an integer and print a number instead of the name.
std::ostream& operator<<(std::ostream& stream, zobase::Type value) {
    return zobase::writeName(stream, zobase::TYPES, value);
}

// An unknown word is reported by an ArgumentException and not through the stream's fail bit, so
// testing the stream afterwards does not replace a handler.
std::istream& operator>>(std::istream& stream, zobase::Type& value) {
    return zobase::readName(stream, zobase::TYPES, value);
}

std::ostream& operator<<(std::ostream& stream, zobase::types::NotificationMethod value) {
    return zobase::writeName(stream, zobase::NOTIFICATION_METHODS, value);
}

std::istream& operator>>(std::istream& stream, zobase::types::NotificationMethod& value) {
    return zobase::readName(stream, zobase::NOTIFICATION_METHODS, value);
}

// Writes the full name, such as VS_DIRTY, whereas the diagnostic line of a variable shows the
// short DIRTY.
std::ostream& operator<<(std::ostream& stream, zobase::VariableState value) {
    return zobase::writeName(stream, zobase::VARIABLE_STATES, value);
}

std::istream& operator>>(std::istream& stream, zobase::VariableState& value) {
    return zobase::readName(stream, zobase::VARIABLE_STATES, value);
}

std::ostream& operator<<(std::ostream& stream, zobase::VariableValueSource value) {
    return zobase::writeName(stream, zobase::VARIABLE_VALUE_SOURCES, value);
}

std::istream& operator>>(std::istream& stream, zobase::VariableValueSource& value) {
    return zobase::readName(stream, zobase::VARIABLE_VALUE_SOURCES, value);
}

// Writes the table's text, so W_MONDAY appears as Monday; the constant's own spelling is not
// accepted when reading back.
std::ostream& operator<<(std::ostream& stream, zobase::helpers::Week value) {
    return zobase::writeName(stream, zobase::WEEK, value);
}

std::istream& operator>>(std::istream& stream, zobase::helpers::Week& value) {
    return zobase::readName(stream, zobase::WEEK, value);
}

std::ostream& operator<<(std::ostream& stream, zobase::helpers::TextPresentation value) {
    return zobase::writeName(stream, zobase::TEXT_PRESENTATIONS, value);
}

// The word Unknown is a valid input that gives TP_UNKNOWN; a word outside the table throws.
std::istream& operator>>(std::istream& stream, zobase::helpers::TextPresentation& value) {
    return zobase::readName(stream, zobase::TEXT_PRESENTATIONS, value);
}
