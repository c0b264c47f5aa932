/*
 * Converts between a number and the 16-bit words that carry it, in both directions. Encoding
 * checks the range, forms the value's bit pattern in a 64-bit integer and splits it into words;
 * decoding joins the words and reads the pattern back as the type. Both directions use the same
 * index rule for the word order, so a change to one must be made in the other.
 */
#include "gateway/RegisterValue.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace korvanegw {

namespace {

// Bits in the value's own order (most significant word first) to the wire's.
void place(std::uint64_t bits, unsigned words, WordOrder order, RegisterWords& out) {
    for (unsigned i = 0; i < words; ++i) {
        // For two words of 0x12345678, i = 0 shifts by 16 and yields 0x1234, which goes to out[0]
        // in BIG order and to out[1] otherwise.
        const std::uint16_t word = static_cast<std::uint16_t>(bits >> (16 * (words - 1 - i)));
        out[order == WordOrder::BIG ? i : words - 1 - i] = word;
    }
}

std::uint64_t gather(unsigned words, WordOrder order, const RegisterWords& in) {
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < words; ++i) {
        bits = bits << 16 | in[order == WordOrder::BIG ? i : words - 1 - i];
    }
    return bits;
}

// For integer types of up to 32 bits, whose limits a long double holds exactly. A floating T would
// not work: its min() is the smallest positive value.
template <typename T> bool fits(long double whole) {
    return whole >= static_cast<long double>(std::numeric_limits<T>::min()) &&
           whole <= static_cast<long double>(std::numeric_limits<T>::max());
}

} // namespace

bool encodeRegister(RegisterType type, WordOrder order, long double number, RegisterWords& words) {
    // NaN and the infinities stop here, since converting them to an integer is undefined.
    if (!std::isfinite(number)) {
        return false;
    }
    const unsigned count = wordsOf(type);
    if (type == RegisterType::FLOAT32) {
        // Checked before the cast, because narrowing a number outside float's range is undefined.
        if (std::fabs(number) > std::numeric_limits<float>::max()) {
            return false;
        }
        const float single = static_cast<float>(number);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        place(bits, count, order, words);
        return true;
    }
    // Halves go away from zero, and the range is checked after rounding: for INT16, 32767.4
    // becomes 32767 and fits, 32767.5 becomes 32768 and is refused.
    const long double whole = std::round(number);
    std::uint64_t bits = 0;
    switch (type) {
    case RegisterType::INT16:
        if (!fits<std::int16_t>(whole)) return false;
        // Through the signed type first, as a negative floating number has no defined conversion
        // to an unsigned one: -2 gives 0xFFFE.
        bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(whole));
        break;
    case RegisterType::UINT16:
        if (!fits<std::uint16_t>(whole)) return false;
        bits = static_cast<std::uint16_t>(whole);
        break;
    case RegisterType::INT32:
        if (!fits<std::int32_t>(whole)) return false;
        bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole));
        break;
    case RegisterType::UINT32:
        if (!fits<std::uint32_t>(whole)) return false;
        bits = static_cast<std::uint32_t>(whole);
        break;
    case RegisterType::INT64:
        // The max of int64 rounds up to 2^63 in a double-wide long double: refuse what does not round-trip.
        if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L)) return false;
        bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));
        break;
    case RegisterType::UINT64:
        // 2^64 itself is excluded because the bound is exact where the type's maximum may not be.
        // A number such as -0.4 has already rounded to zero and passes.
        if (!(whole >= 0 && whole < 18446744073709551616.0L)) return false;
        bits = static_cast<std::uint64_t>(whole);
        break;
    case RegisterType::FLOAT32:
        break;
    }
    // Words are stored only once every check has passed, which keeps them untouched on false.
    place(bits, count, order, words);
    return true;
}

long double decodeRegister(RegisterType type, WordOrder order, const RegisterWords& words) {
    const std::uint64_t bits = gather(wordsOf(type), order, words);
    switch (type) {
    case RegisterType::INT16:
        // The signed cast restores the sign: 0xFFFE reads as -2.
        return static_cast<std::int16_t>(bits);
    case RegisterType::UINT16:
        return static_cast<std::uint16_t>(bits);
    case RegisterType::INT32:
        return static_cast<std::int32_t>(bits);
    case RegisterType::UINT32:
        return static_cast<std::uint32_t>(bits);
    case RegisterType::INT64:
        return static_cast<long double>(static_cast<std::int64_t>(bits));
    case RegisterType::UINT64:
        return static_cast<long double>(bits);
    case RegisterType::FLOAT32: {
        const std::uint32_t narrow = static_cast<std::uint32_t>(bits);
        float single = 0;
        std::memcpy(&single, &narrow, sizeof single);
        return single;
    }
    }
    return 0;
}

} // namespace korvanegw
