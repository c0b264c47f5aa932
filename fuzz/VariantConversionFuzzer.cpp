// getVariantFromString for every type, getVariantAsDigit in both forms and
// getVariantAsString on values and texts taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "PairedIndex.h"
#include "zobase/src/Exception.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"
#include "zobase/src/types/Alert.h"

using namespace zobase;

namespace {

using korvanefuzz::pairedIndex;

// Both range tests rest on the order of the enumerators: the digit types come first, from T_INT to
// T_ULONGLONGHEX, and the text types run on to T_ALERT.
bool isTextType(Type type) { return type >= T_INT && type <= T_ALERT; }
bool isDigitType(Type type) { return type >= T_INT && type <= T_ULONGLONGHEX; }

// Gives the value an absent text must convert to. The default case also catches indexes other than
// the alert's, so callers check isTextType first, as checkFromString does.
Variant emptyValue(Type type) {
    switch (pairedIndex(type)) {
    case 0:
        return Variant(0);
    case 1:
        return Variant(0u);
    case 2:
        return Variant(0ll);
    case 3:
        return Variant(0ull);
    case 4:
        return Variant(std::string());
    default:
        return Variant(types::Alert());
    }
}

// Mostly types of the catalogue, sometimes any 32-bit value.
Type takeType(korvanefuzz::FuzzInput& in) {
    // Selectors below 0xE0 give 0 to 9, for example 23 % 10 = 3. The rest read a whole integer, so
    // negative and very large type values are tried as well.
    const std::uint8_t selector = in.byte();
    if (selector < 0xE0) {
        return static_cast<Type>(selector % 10);
    }
    return static_cast<Type>(in.integer<std::int32_t>());
}

Variant takeValue(korvanefuzz::FuzzInput& in) {
    // The selector and the 64 bits are read for every alternative, even the string, which ignores
    // the bits. Changing the selector therefore does not shift the input that follows those bits.
    const std::uint8_t alternative = in.byte() % 6;
    const std::uint64_t bits = in.integer<std::uint64_t>();
    switch (alternative) {
    case 0:
        // Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF becomes -1.
        return Variant(static_cast<int>(static_cast<std::uint32_t>(bits)));
    case 1:
        return Variant(static_cast<unsigned int>(bits));
    case 2:
        return Variant(static_cast<long long>(bits));
    case 3:
        return Variant(static_cast<unsigned long long>(bits));
    case 4:
        return Variant(in.text());
    default:
        // Method 3 has no name: writing such an alert fails.
        return Variant(types::Alert(static_cast<types::NotificationMethod>(bits % 4), in.text(16),
                                    in.text(16), in.text(16), static_cast<unsigned int>(bits >> 32)));
    }
}

// Each handler checks that this type and text may fail in that way, then returns. The checks after
// the try block therefore see a converted value and never the default one.
void checkFromString(Type type, const OptionalStringValue& text) {
    Variant value;
    try {
        value = getVariantFromString(type, text);
    } catch (const TypeNotFoundException& error) {
        korvanefuzz::checkLocated(error);
        // The type alone decides this failure, so an unknown type must be refused even when the
        // text is absent.
        FUZZ_CHECK(!isTextType(type), error.what());
        // The message shows the type as unsigned: a type of -1 must appear as 4294967295.
        FUZZ_CHECK(korvanefuzz::endsWith(error.what(),
                                         "unknown type: " + std::to_string(static_cast<std::uint32_t>(type))),
                   error.what());
        return;
    } catch (const ValueLexicalCastException& error) {
        korvanefuzz::checkLocated(error);
        // An absent text has nothing to parse, so a failed cast needs both a text and a number
        // type.
        FUZZ_CHECK(text && isDigitType(type), error.what());
        FUZZ_CHECK(korvanefuzz::endsWith(error.what(), korvanefuzz::visible("casting problem from string: " +
                                                                            *text + " to zobase::Variant")),
                   error.what());
        return;
    } catch (const TypeMarshallingException& error) {
        korvanefuzz::checkLocated(error);
        // An alert's text can be refused in two ways, by this exception or by ArgumentException
        // below; no other type may raise either of them.
        FUZZ_CHECK(text && type == T_ALERT, error.what());
        return;
    } catch (const ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(text && type == T_ALERT, error.what());
        return;
    }
    FUZZ_CHECK(isTextType(type), "a type outside the catalogue converted");
    // The stored alternative must be the one paired with the type, which also makes the boost::get
    // for T_STRING below valid.
    FUZZ_CHECK(value.which() == pairedIndex(type), getTypeAsString(type));
    // Has to come before the checks below, which dereference text.
    if (!text) {
        FUZZ_CHECK(value == emptyValue(type), "an absent text is not the empty value");
        return;
    }
    if (type == T_STRING) {
        FUZZ_CHECK(boost::get<std::string>(value) == *text, *text);
        return;
    }
    // Alerts get no round trip: for them the checks end with the alternative's index.
    if (isDigitType(type)) {
        // Written for its type and read back, a number keeps its value.
        const std::string written = getVariantAsString(type, value);
        FUZZ_CHECK(getVariantFromString(type, written) == value, written);
        // Bringing a number to the type it already has must change nothing.
        const Variant digit = getVariantAsDigit(type, value);
        FUZZ_CHECK(digit == value, written);
    }
}

// A text that reads as a number passes without further checks; a refusal must quote the whole text
// at the end of its message.
void checkDigitOfText(const std::string& text) {
    try {
        getVariantAsDigit(Variant(text));
    } catch (const TypeNotSupportedException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(
            korvanefuzz::endsWith(
                error.what(), korvanefuzz::visible("zobase::Variant to digit conversion problem: " + text)),
            error.what());
    }
}

// Type and value are drawn independently, so most checks concern pairs that do not match. Each
// call may succeed or throw, and both outcomes are checked against what the pair allows.
void checkValue(Type type, const Variant& value) {
    const bool isAlert = value.which() == 5;
    // isAlert is tested first because boost::get by reference throws when the variant holds
    // another alternative.
    const bool isNamelessAlert =
        isAlert && boost::get<types::Alert>(value).notificationMethod > types::NM_UNKNOWN;
    // Stays 0 when the read below throws. If the typed conversion then succeeds all the same, its
    // result is compared with 0.
    long long digit = 0;
    try {
        digit = getVariantAsDigit(value);
        FUZZ_CHECK(!isAlert, "an alert read as a number");
    } catch (const TypeNotSupportedException& error) {
        korvanefuzz::checkLocated(error);
        // Alternatives 0 to 3 are the numbers and must always be readable; a string or an alert
        // may be refused.
        FUZZ_CHECK(value.which() >= 4, error.what());
    }

    try {
        const Variant converted = getVariantAsDigit(type, value);
        FUZZ_CHECK(isDigitType(type), getTypeAsString(type));
        FUZZ_CHECK(converted.which() == pairedIndex(type), getTypeAsString(type));
        // The number keeps its low bits whatever width it is brought to.
        const std::uint64_t mask = converted.which() <= 1 ? 0xFFFFFFFFull : ~0ull;
        // For -1 brought to T_UINT, one side reads 4294967295 and the other has all 64 bits set;
        // under the 32-bit mask they are equal. Unmasked, this correct narrowing would count as a
        // failure.
        FUZZ_CHECK((static_cast<std::uint64_t>(getVariantAsDigit(converted)) & mask) ==
                       (static_cast<std::uint64_t>(digit) & mask),
                   getTypeAsString(type));
    } catch (const TypeNotSupportedException& error) {
        korvanefuzz::checkLocated(error);
    } catch (const ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        // This exception is reserved for types outside T_INT to T_UNKNOWN. A type inside that
        // range without a number form has to be refused by the handler above.
        FUZZ_CHECK(type < T_INT || type > T_UNKNOWN, error.what());
    }

    try {
        const std::string written = getVariantAsString(type, value);
        FUZZ_CHECK(isTextType(type), written);
        FUZZ_CHECK(!isNamelessAlert, written);
    } catch (const TypeNotSupportedException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(!isTextType(type), error.what());
    } catch (const ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        // The type is judged before the value: a nameless alert written for a type without a text
        // form must raise TypeNotSupportedException instead.
        FUZZ_CHECK(isNamelessAlert && isTextType(type), error.what());
        // The number is fixed because takeValue draws the method with % 4, which leaves 3 as the
        // one value without a name.
        FUZZ_CHECK(korvanefuzz::endsWith(error.what(), "Unknown item: 3"), error.what());
    }
    // Without a type argument the same nameless alert must fail as BadTypeException, not as
    // ArgumentException.
    try {
        getVariantAsString(value);
        FUZZ_CHECK(!isNamelessAlert, "an alert without a method name written");
    } catch (const BadTypeException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(isNamelessAlert, error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvanefuzz::FuzzInput in(data, size);
    const Type valueType = takeType(in);
    const Variant value = takeValue(in);
    const Type textType = takeType(in);
    // One byte value in 256 stands for an absent text, so nearly every input exercises the parser.
    const bool absent = in.byte() == 0xFF;
    const std::string text = in.rest();

    checkValue(valueType, value);
    checkFromString(textType, absent ? OptionalStringValue() : OptionalStringValue(text));
    // Reuses the text even when the check before it ran with an absent one.
    checkDigitOfText(text);
    return 0;
}
