#ifndef KORVANE_KIT_NUMBER_TEXT_H
#define KORVANE_KIT_NUMBER_TEXT_H

#include <climits>
#include <string>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace korvanekit {

// The values of a digit type: signed or not, and its width in bits.
struct DigitRange {
    bool isSigned;
    unsigned bits;

    unsigned long long maxMagnitude(bool negative) const {
        unsigned long long all = bits == 64 ? ULLONG_MAX : (1ULL << bits) - 1;
        if (!isSigned) {
            return negative ? 0 : all;
        }
        return negative ? (all >> 1) + 1 : all >> 1;
    }
    std::string text() const {
        std::string low = isSigned ? "-" + std::to_string(maxMagnitude(true)) : "0";
        return "from " + low + " to " + std::to_string(maxMagnitude(false));
    }
};

// The range of an integer type.
DigitRange rangeOf(zobase::Type type);

// The value of an integer type with the given bits, in the type's alternative.
zobase::Variant digitVariant(zobase::Type type, unsigned long long bits);

enum class Scan { VALUE, NOT_A_NUMBER, OUT_OF_RANGE };

// Decimal with an optional sign, or "0x" and hexadecimal digits (a bit
// pattern, as the library reads it), and nothing else; bits gets the value.
Scan scanDigits(const std::string& text, const DigitRange& range, unsigned long long& bits);

// Where a value is compared, as the signed or unsigned number its type holds.
int compareDigits(zobase::Type type, const zobase::Variant& a, const zobase::Variant& b);

} // namespace korvanekit

#endif
