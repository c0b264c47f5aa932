/*
 * Converts between configured text, Variant and 64-bit numbers. Text goes to the alternative that
 * belongs to a Type. In the other direction the Type picks hexadecimal or decimal, while the held
 * alternative sets the width. Numeric conversion passes through a signed 64-bit value and is then
 * narrowed to the declared type. Input that cannot be converted is reported by an exception
 * carrying the place of the throw.
 */
#include "zobase/src/LexicalCastHelpers.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

#include <boost/core/demangle.hpp>

#include "zobase/src/LocatedThrow.h"

namespace zobase {

namespace {

// Hexadecimal scans go through the unsigned type of the same width so that a
// signed alternative takes the bit pattern ("0xFFFFFFFF" as int is -1).
template <typename T> struct ScanFormat;

template <> struct ScanFormat<int> {
    static int scanDecimal(const char* text, int& value) { return std::sscanf(text, "%d", &value); }
    static int scanHex(const char* text, int& value) {
        unsigned int bits = 0;
        const int count = std::sscanf(text, "%x", &bits);
        // With no digits to read, bits stays 0 and the returned count tells the caller that the
        // scan failed.
        value = static_cast<int>(bits);
        return count;
    }
};

template <> struct ScanFormat<unsigned int> {
    static int scanDecimal(const char* text, unsigned int& value) { return std::sscanf(text, "%u", &value); }
    static int scanHex(const char* text, unsigned int& value) { return std::sscanf(text, "%x", &value); }
};

template <> struct ScanFormat<long long> {
    static int scanDecimal(const char* text, long long& value) { return std::sscanf(text, "%lld", &value); }
    static int scanHex(const char* text, long long& value) {
        unsigned long long bits = 0;
        const int count = std::sscanf(text, "%llx", &bits);
        value = static_cast<long long>(bits);
        return count;
    }
};

template <> struct ScanFormat<unsigned long long> {
    static int scanDecimal(const char* text, unsigned long long& value) {
        return std::sscanf(text, "%llu", &value);
    }
    static int scanHex(const char* text, unsigned long long& value) {
        return std::sscanf(text, "%llx", &value);
    }
};

// Hexadecimal is chosen only when the first two characters are 0x or 0X, so "0x1F" gives 31. The
// scan ignores whatever follows the number: "42x" gives 42.
template <typename T> Variant getVariant(const std::string& text) {
    T value = 0;
    int count = 0;
    if (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0) {
        count = ScanFormat<T>::scanHex(text.c_str() + 2, value);
    } else {
        count = ScanFormat<T>::scanDecimal(text.c_str(), value);
    }
    // sscanf returns 0 when no digit matches and EOF when the text ends first, as after a bare
    // "0x"; comparing with 1 catches both.
    if (count != 1) {
        ZOBASE_THROW(ValueLexicalCastException,
                     "casting problem from string: " + text + " to zobase::Variant");
    }
    return Variant(value);
}

// Relies on the order of Type: 0 to 7 can be converted, while T_UNKNOWN (8) and values outside the
// enumeration cannot.
bool isTextType(Type type) { return type >= T_INT && type <= T_ALERT; }

// Printed as unsigned, so a type of -1 appears as 4294967295 in the message.
std::string unsignedText(Type type) {
    return boost::lexical_cast<std::string>(static_cast<std::uint32_t>(type));
}

// The held alternative fixes the width: 255 gives 0x000000ff as an int and 0x00000000000000ff as a
// long long. Negative numbers show their bit pattern, so int -1 is 0xffffffff. The longest result
// needs 19 bytes with its terminator.
std::string writeHex(const Variant& value) {
    char buffer[32];
    switch (value.which()) {
    case variantIndex<int>():
        std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned int>(boost::get<int>(value)));
        return buffer;
    case variantIndex<unsigned int>():
        std::snprintf(buffer, sizeof buffer, "0x%08x", boost::get<unsigned int>(value));
        return buffer;
    case variantIndex<long long>():
        std::snprintf(buffer, sizeof buffer, "0x%016llx",
                      static_cast<unsigned long long>(boost::get<long long>(value)));
        return buffer;
    case variantIndex<unsigned long long>():
        std::snprintf(buffer, sizeof buffer, "0x%016llx", boost::get<unsigned long long>(value));
        return buffer;
    case variantIndex<std::string>():
        return boost::get<std::string>(value);
    default:
        return boost::get<types::Alert>(value).toString();
    }
}

// The longest 64-bit number takes 20 characters plus the terminator, which fits the buffer.
// Strings and alerts ignore the number base.
std::string writeDecimal(const Variant& value) {
    char buffer[32];
    switch (value.which()) {
    case variantIndex<int>():
        std::snprintf(buffer, sizeof buffer, "%d", boost::get<int>(value));
        return buffer;
    case variantIndex<unsigned int>():
        std::snprintf(buffer, sizeof buffer, "%u", boost::get<unsigned int>(value));
        return buffer;
    case variantIndex<long long>():
        std::snprintf(buffer, sizeof buffer, "%lld", boost::get<long long>(value));
        return buffer;
    case variantIndex<unsigned long long>():
        std::snprintf(buffer, sizeof buffer, "%llu", boost::get<unsigned long long>(value));
        return buffer;
    case variantIndex<std::string>():
        return boost::get<std::string>(value);
    default:
        return boost::get<types::Alert>(value).toString();
    }
}

} // namespace

// The type is checked first, so an unknown one throws even when the text is absent. Absent and
// empty differ for numbers: absent gives 0, while an empty text reaches the scan and throws.
Variant getVariantFromString(Type type, const OptionalStringValue& text) {
    if (!isTextType(type)) {
        ZOBASE_THROW(TypeNotFoundException,
                     "string to zobase::Variant conversion problem. unknown type: " + unsignedText(type));
    }
    switch (type) {
    case T_INT:
        return text ? getVariant<int>(*text) : Variant(0);
    case T_UINT:
    case T_UINTHEX:
        return text ? getVariant<unsigned int>(*text) : Variant(0u);
    case T_LONGLONG:
        return text ? getVariant<long long>(*text) : Variant(0ll);
    case T_ULONGLONG:
    case T_ULONGLONGHEX:
        return text ? getVariant<unsigned long long>(*text) : Variant(0ull);
    case T_STRING:
        return text ? Variant(*text) : Variant(std::string());
    default:
        return text ? Variant(types::Alert(*text)) : Variant(types::Alert());
    }
}

// The type need not match the held alternative, since it selects only the number base.
std::string getVariantAsString(Type type, const Variant& value) {
    if (!isTextType(type)) {
        ZOBASE_THROW(
            TypeNotSupportedException,
            "zobase::Variant to string conversion problem. not supported type type: " + unsignedText(type));
    }
    if (type == T_UINTHEX || type == T_ULONGLONGHEX) {
        return writeHex(value);
    }
    return writeDecimal(value);
}

// T_STRING serves here to select decimal, so a number is accepted and written as such. A
// std::exception raised on the way is rethrown as BadTypeException with the original text inside.
std::string getVariantAsString(const Variant& value) {
    try {
        return getVariantAsString(T_STRING, value);
    } catch (const std::exception& error) {
        ZOBASE_THROW(BadTypeException,
                     std::string("zobase::Variant to string conversion problem. is not a string: ") +
                         value.type().name() + "(error: " + error.what() + ")");
    }
}

long long getVariantAsDigit(const Variant& value) {
    // The pointer form of boost::get gives null for another alternative instead of throwing, so
    // the alternatives can be tried in turn.
    if (const int* number = boost::get<int>(&value)) {
        return *number;
    }
    if (const long long* number = boost::get<long long>(&value)) {
        return *number;
    }
    if (const unsigned int* number = boost::get<unsigned int>(&value)) {
        return *number;
    }
    if (const unsigned long long* number = boost::get<unsigned long long>(&value)) {
        // Values above LLONG_MAX wrap to negative, but the bits survive, so converting back to
        // unsigned restores the number.
        return static_cast<long long>(*number);
    }
    if (const std::string* text = boost::get<std::string>(&value)) {
        long long number = 0;
        // Reads decimal only: for "0x10" the scan stops at the x and gives 0, unlike
        // getVariantFromString().
        if (std::sscanf(text->c_str(), "%lld", &number) != 1) {
            ZOBASE_THROW(TypeNotSupportedException, "zobase::Variant to digit conversion problem: " + *text);
        }
        return number;
    }
    ZOBASE_THROW(TypeNotSupportedException,
                 "zobase::Variant to digit conversion problem. not supported type type: " +
                     boost::core::demangle(value.type().name()));
}

// The value is converted before the type is examined, so text without a number is reported even
// when the type is not a digit type.
Variant getVariantAsDigit(Type type, const Variant& value) {
    const long long number = getVariantAsDigit(value);
    switch (type) {
    case T_INT:
        // Keeps the low 32 bits: 4294967297 becomes 1 and 4294967295 becomes -1.
        return Variant(static_cast<int>(static_cast<std::uint32_t>(number)));
    case T_UINT:
    case T_UINTHEX:
        return Variant(static_cast<unsigned int>(number));
    case T_LONGLONG:
        return Variant(number);
    case T_ULONGLONG:
    case T_ULONGLONGHEX:
        return Variant(static_cast<unsigned long long>(number));
    default: {
        // Writing the name throws ArgumentException for values outside the table.
        std::ostringstream name;
        name << type;
        ZOBASE_THROW(TypeNotSupportedException, name.str() + " is not digit type");
    }
    }
}

} // namespace zobase
