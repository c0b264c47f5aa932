/*
 * Reads integers from text and carries them as 64-bit patterns. rangeOf gives a type's signedness
 * and width, scanDigits checks the text against such a range and yields the bits, and digitVariant
 * narrows the bits to the type's own alternative. Range and variant must come from the same type,
 * or the check says nothing about the narrowed value.
 */
#include "hostkit/NumberText.h"

#include "zobase/src/LexicalCastHelpers.h"

namespace korvanekit {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

DigitRange rangeOf(zobase::Type type) {
    switch (type) {
    case zobase::T_INT:
        return DigitRange{true, 32};
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return DigitRange{false, 32};
    case zobase::T_LONGLONG:
        return DigitRange{true, 64};
    // A type not named above counts as unsigned 64-bit, which matches the default branch of
    // digitVariant.
    default:
        return DigitRange{false, 64};
    }
}

zobase::Variant digitVariant(zobase::Type type, unsigned long long bits) {
    switch (type) {
    case zobase::T_INT:
        // Only the low 32 bits survive, so the pattern 0xFFFFFFFF becomes -1.
        return static_cast<int>(static_cast<unsigned int>(bits));
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return static_cast<unsigned int>(bits);
    case zobase::T_LONGLONG:
        return static_cast<long long>(bits);
    default:
        return bits;
    }
}

Scan scanDigits(const std::string& text, const DigitRange& range, unsigned long long& bits) {
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at
    // the 'x', as "-0x1F" is.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::size_t at = hex ? 2 : 0;
    const bool negative = !hex && at < text.size() && text[at] == '-';
    if (!hex && at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    if (at == text.size()) {
        return Scan::NOT_A_NUMBER;
    }
    const unsigned base = hex ? 16 : 10;
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; at < text.size(); ++at) {
        const int digit =
            hex ? hexDigit(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
        if (digit < 0) {
            return Scan::NOT_A_NUMBER;
        }
        // Tested before multiplying, because the product would wrap silently. The loop goes on
        // after an overflow so that a bad character further on still gives NOT_A_NUMBER.
        overflow = overflow || magnitude > (ULLONG_MAX - digit) / base;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // Hexadecimal may fill the whole width even for a signed type: 0xFFFFFFFF is accepted for
        // T_INT, while decimal 4294967295 is out of range.
        const DigitRange pattern{false, range.bits};
        if (overflow || magnitude > pattern.maxMagnitude(false)) {
            return Scan::OUT_OF_RANGE;
        }
        bits = magnitude;
        return Scan::VALUE;
    }
    if (overflow || magnitude > range.maxMagnitude(negative)) {
        return Scan::OUT_OF_RANGE;
    }
    // Unsigned subtraction gives the two's complement pattern: "-5" becomes 2^64 - 5, which
    // digitVariant turns back into -5. With an unsigned range only a zero may carry the minus.
    bits = negative ? 0 - magnitude : magnitude;
    return Scan::VALUE;
}

int compareDigits(zobase::Type type, const zobase::Variant& a, const zobase::Variant& b) {
    const long long x = zobase::getVariantAsDigit(a);
    const long long y = zobase::getVariantAsDigit(b);
    if (rangeOf(type).isSigned) {
        return x < y ? -1 : x > y;
    }
    // A pattern of all ones is -1 as long long but the largest unsigned value, so the order is
    // taken after casting back.
    const unsigned long long ux = static_cast<unsigned long long>(x);
    const unsigned long long uy = static_cast<unsigned long long>(y);
    return ux < uy ? -1 : ux > uy;
}

} // namespace korvanekit
