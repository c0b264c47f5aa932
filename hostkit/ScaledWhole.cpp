/*
 * Turns decimal text into a 64-bit integer by number × scale + offset, worked on decimal digits so
 * that no binary rounding creeps in. A Scaling keeps its two doubles as short decimal texts and as
 * pre-split digits and exponent. The digits feed a quick 128-bit attempt, and the texts feed a
 * big-integer path that takes over whenever the attempt declines. Both round half away from zero
 * and give a sign and magnitude. WholeLimits then tells whether that result fits a variable's type
 * and declared bounds, and turns it back into a variant.
 */
#include "hostkit/ScaledWhole.h"

#include <charconv>
#include <climits>
#include <cmath>

#include <boost/multiprecision/cpp_int.hpp>

#include "hostkit/JsonDocument.h"
#include "hostkit/NumberText.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace korvanekit {

namespace {

using Big = boost::multiprecision::cpp_int;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal as sign × digits × 10^exponent, digits without leading or
// trailing zeros (zero: no digits).
struct Decimal {
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

// Exponents past this are saturated: the result is then far outside 64 bits
// or far below one half, either way decided without them.
constexpr long EXPONENT_LIMIT = 100000;

// Works on the digit string alone. For "-012.50e3" it collects "01250" with two fraction digits,
// then trims to "125" and moves the dropped trailing zero into the exponent: 3 - 2 + 1 = 2, so
// -125 × 10^2. The whole text must be consumed, so blanks or trailing units make it fail.
bool parseDecimal(boost::string_view text, Decimal& out) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    out = Decimal();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    const std::size_t whole = i;
    long fraction = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        out.digits += text[i];
    }
    // At least one digit must stand before the point, so ".5" is refused, and the check after the
    // point refuses "5." likewise.
    if (i == whole) {
        return false;
    }
    if (i < n && text[i] == '.') {
        const std::size_t first = ++i;
        for (; i < n && isDigit(text[i]); ++i) {
            out.digits += text[i];
            ++fraction;
        }
        if (i == first) {
            return false;
        }
    }
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            down = text[i] == '-';
            ++i;
        }
        const std::size_t first = i;
        for (; i < n && isDigit(text[i]); ++i) {
            // Clamping after each digit keeps the running value small, so an exponent of any
            // length cannot overflow the long.
            exponent = std::min(EXPONENT_LIMIT, exponent * 10 + (text[i] - '0'));
        }
        if (i == first) {
            return false;
        }
        exponent = down ? -exponent : exponent;
    }
    if (i != n) {
        return false;
    }
    std::size_t lead = out.digits.find_first_not_of('0');
    // Zero gets exponent 0 whatever was written, so "0e99999" cannot ask for a huge power of ten
    // later.
    if (lead == std::string::npos) {
        out.digits.clear();
        out.exponent = 0;
        return true;
    }
    std::size_t trail = out.digits.find_last_not_of('0');
    out.exponent = exponent - fraction + static_cast<long>(out.digits.size() - 1 - trail);
    out.digits = out.digits.substr(lead, trail - lead + 1);
    return true;
}

// Below 10^order.
long orderOf(const Decimal& d) { return static_cast<long>(d.digits.size()) + d.exponent; }

// Takes 18 digits at a time, since 10^18 fits an unsigned long long. For 20 digits, the first 18
// become the value, which is then multiplied by 10^2 before the last two are added. An empty
// string gives 0.
Big bigOf(const std::string& digits) {
    Big value = 0;
    for (std::size_t at = 0; at < digits.size(); at += 18) {
        const std::size_t count = std::min<std::size_t>(18, digits.size() - at);
        unsigned long long chunk = 0;
        std::from_chars(digits.data() + at, digits.data() + at + count, chunk);
        value = value * boost::multiprecision::pow(Big(10), static_cast<unsigned>(count)) + chunk;
    }
    return value;
}

Big signedBig(const Decimal& d) {
    Big value = bigOf(d.digits);
    return d.negative ? Big(-value) : value;
}

// n must not be negative, because it is cast to unsigned. Callers subtract the smallest exponent
// from each exponent to ensure this.
Big powerOfTen(long n) { return boost::multiprecision::pow(Big(10), static_cast<unsigned>(n)); }

std::string shortestOf(double x) {
    // to_chars writes no terminating zero, so the string is built from the returned end.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, x).ptr;
    return std::string(text, end);
}

double finiteNumber(const JsonNode& node) {
    const double x = node.asNumber();
    if (!std::isfinite(x)) {
        node.fail("expected a finite number");
    }
    return x;
}

} // namespace

// Zero counts as not negative even when its sign flag is set, so -0 and 0 compare equal.
int compareWholes(SignedWhole a, SignedWhole b) {
    const bool aBelow = a.negative && a.magnitude != 0;
    const bool bBelow = b.negative && b.magnitude != 0;
    if (aBelow != bBelow) {
        return aBelow ? -1 : 1;
    }
    const int byMagnitude = a.magnitude < b.magnitude ? -1 : a.magnitude > b.magnitude;
    // Below zero the larger magnitude is the smaller number: for -5 and -3 the magnitudes give 1,
    // turned into -1.
    return aBelow ? -byMagnitude : byMagnitude;
}

std::string wholeText(SignedWhole value) {
    return (value.negative && value.magnitude ? "-" : "") + std::to_string(value.magnitude);
}

SignedWhole wholeOf(zobase::Type type, const zobase::Variant& value) {
    const long long bits = zobase::getVariantAsDigit(value);
    // Subtracting from 0 in unsigned arithmetic gives the magnitude of even the lowest long long,
    // which has no positive counterpart.
    if (rangeOf(type).isSigned && bits < 0) {
        return SignedWhole{true, 0ULL - static_cast<unsigned long long>(bits)};
    }
    const unsigned long long all = static_cast<unsigned long long>(bits);
    // For types narrower than 64 bits only the low 32 bits count, so an unsigned 32-bit value that
    // arrives as -1 becomes 4294967295.
    return SignedWhole{false, rangeOf(type).bits == 64 ? all : all & 0xffffffffULL};
}

namespace {

// The two plain overloads win over the template for a string or an alert, which have no integer
// text and give an empty one.
struct WholeTextVisitor : boost::static_visitor<std::string> {
    template <typename Integer> std::string operator()(Integer v) const { return std::to_string(v); }
    std::string operator()(const std::string&) const { return std::string(); }
    std::string operator()(const zobase::types::Alert&) const { return std::string(); }
};

} // namespace

std::string wholeText(const zobase::Variant& value) { return boost::apply_visitor(WholeTextVisitor(), value); }

namespace {

// Zero has no digits after parsing, so the parts keep their defaults, 0 × 10^0.
Scaling::Digits digitsOf(const std::string& text) {
    Decimal d;
    parseDecimal(text, d);
    Scaling::Digits parts;
    parts.negative = d.negative;
    if (!d.digits.empty()) {
        std::from_chars(d.digits.data(), d.digits.data() + d.digits.size(), parts.digits);
        parts.exponent = static_cast<int>(d.exponent);
    }
    return parts;
}

#ifdef __SIZEOF_INT128__
using Wide = unsigned __int128;

// Powers of ten from 10^0 to 10^38, the highest that fits in 128 bits.
struct WideTens {
    Wide of[39];
    WideTens() {
        of[0] = 1;
        for (int n = 1; n < 39; ++n) {
            of[n] = of[n - 1] * 10;
        }
    }
};
const WideTens TENS;

// The text as sign × digits × 10^exponent when the digits fit 64 bits and
// the exponent is small; false otherwise, and for anything the general
// parser must judge.
bool shortDecimal(boost::string_view text, bool& negative, unsigned long long& digits, long& exponent) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    digits = 0;
    int count = 0;
    long fraction = 0;
    bool any = false;
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' && !point && any) {
            point = true;
            if (i + 1 == n || !isDigit(text[i + 1])) {
                return false;
            }
            continue;
        }
        if (!isDigit(c)) {
            break;
        }
        any = true;
        // Leading zeros are not counted, and 19 significant digits always fit 64 bits. Zeros after
        // the point still count as fraction: "0.05" gives digits 5 and fraction 2, so 5 × 10^-2.
        if (digits != 0 || c != '0') {
            if (++count > 19) {
                return false;
            }
            digits = digits * 10 + static_cast<unsigned>(c - '0');
        }
        fraction += point;
    }
    if (!any) {
        return false;
    }
    long power = 0;
    if (i < n) {
        if (text[i] != 'e' && text[i] != 'E') {
            return false;
        }
        ++i;
        bool down = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            down = text[i] == '-';
            ++i;
        }
        // An exponent of more than three digits, or none at all, is left to the general parser,
        // which keeps power small here.
        if (i == n || n - i > 3) {
            return false;
        }
        for (; i < n; ++i) {
            if (!isDigit(text[i])) {
                return false;
            }
            power = power * 10 + (text[i] - '0');
        }
        power = down ? -power : power;
    }
    exponent = power - fraction;
    return true;
}

// The common case (a meter's reading, a double's scale and offset) in 128
// bits; false when a term would not fit there, for the exact general path.
bool scaledInWideBits(boost::string_view text, const Scaling& scaling, SignedWhole& value) {
    bool numberNegative = false;
    unsigned long long digits = 0;
    long numberExponent = 0;
    if (!shortDecimal(text, numberNegative, digits, numberExponent)) {
        return false;
    }
    const Scaling::Digits& scale = scaling.scaleDigits();
    const Scaling::Digits& offset = scaling.offsetDigits();
    const Wide product = static_cast<Wide>(digits) * scale.digits;
    const bool productNegative = product != 0 && numberNegative != scale.negative;
    // A zero product gets exponent 0, as a zero offset does below, so that its exponent cannot
    // push the common base out of reach.
    const long productExponent = product == 0 ? 0 : numberExponent + scale.exponent;
    const long offsetExponent = offset.digits == 0 ? 0 : offset.exponent;
    // Both terms are brought to the lowest exponent, which is at most 0, so the divisor 10^-base
    // is a whole number. For "-2.5" with scale 1 and offset 0, the product is 25 × 10^-1, base is
    // -1 and the unit 10; 25 / 10 leaves 2 rest 5, which rounds away from zero to -3.
    const long base = std::min({productExponent, offsetExponent, 0L});
    const long up1 = productExponent - base, up2 = offsetExponent - base;
    // These bounds keep a below 10^37, and any 64-bit offset times at most 10^17 below 2 × 10^36,
    // so neither the sum nor twice a remainder can overflow 128 bits.
    if (-base > 37 || up1 > 37 || up2 > 17 || product >= TENS.of[37 - up1]) {
        return false;
    }
    const Wide a = product * TENS.of[up1];
    const Wide b = static_cast<Wide>(offset.digits) * TENS.of[up2];
    Wide magnitude;
    bool negative;
    if (productNegative == offset.negative) {
        magnitude = a + b;
        negative = productNegative;
    } else if (a >= b) {
        magnitude = a - b;
        negative = productNegative;
    } else {
        magnitude = b - a;
        negative = offset.negative;
    }
    const Wide unit = TENS.of[-base];
    unsigned long long whole;
    if (base == 0 && magnitude <= ULLONG_MAX) {
        whole = static_cast<unsigned long long>(magnitude);
    } else if (magnitude <= ULLONG_MAX && unit <= ULLONG_MAX) {
        // Most readings: 64-bit division, several times faster than 128-bit.
        const unsigned long long m = static_cast<unsigned long long>(magnitude);
        const unsigned long long u = static_cast<unsigned long long>(unit);
        const unsigned long long rest = m % u;
        whole = m / u;
        // Same test as rest * 2 >= u, written so that it cannot overflow when u is close to 2^64.
        if (rest >= u - rest) {
            if (whole == ULLONG_MAX) {
                return false;
            }
            ++whole;
        }
    } else {
        const Wide rest = magnitude % unit;
        Wide quotient = magnitude / unit;
        if (rest * 2 >= unit) {
            ++quotient;
        }
        if (quotient > ULLONG_MAX) {
            return false; // the general path says so
        }
        whole = static_cast<unsigned long long>(quotient);
    }
    // A result that rounds to zero loses its sign: "-0.4" reads as plain 0.
    value.negative = negative && whole != 0;
    value.magnitude = whole;
    return true;
}

#else
// 32-bit targets have no 128-bit integers: every reading takes the exact path.
bool scaledInWideBits(boost::string_view, const Scaling&, SignedWhole&) { return false; }
#endif

} // namespace

// The parts are parsed from the decimal texts, so the texts must stay declared before them in the
// class: members are initialised in declaration order.
Scaling::Scaling(double scale, double offset)
    : scaleBy(scale),
      offsetBy(offset),
      scaleDecimal(shortestOf(scale)),
      offsetDecimal(shortestOf(offset)),
      scaleParts(digitsOf(scaleDecimal)),
      offsetParts(digitsOf(offsetDecimal)) {}

Scaling Scaling::read(const JsonNode& node) {
    const double scale = node.has("scale") ? finiteNumber(node.child("scale")) : 1.0;
    const double offset = node.has("offset") ? finiteNumber(node.child("offset")) : 0.0;
    // Only a scale that is present can be 0, as a missing one counts as 1, so the child named in
    // the error exists.
    if (scale == 0) {
        node.child("scale").fail("a scale of 0 would give every value the same result");
    }
    return Scaling(scale, offset);
}

namespace {

// Apart from the common case, so that its frame and its big numbers cost
// the common case nothing.
__attribute__((noinline)) Reading readScaledExactly(boost::string_view text, const Scaling& scaling,
                                                    SignedWhole& value) {
    Decimal number, scale, offset;
    if (!parseDecimal(text, number)) {
        return Reading::NOT_A_NUMBER;
    }
    // Checked before any big number is built, so the length of the input cannot drive the cost of
    // the multiplications.
    if (number.digits.size() > MAX_SIGNIFICANT_DIGITS) {
        return Reading::TOO_MANY_DIGITS;
    }
    parseDecimal(scaling.scaleText(), scale);
    parseDecimal(scaling.offsetText(), offset);
    // A double's shortest decimal has at most 17 digits and an order within
    // about ±330: a product past 10^340 cannot come back into 64 bits, and one
    // below 10^-400 only decides which side of a half the offset falls.
    if (!number.digits.empty() && orderOf(number) + orderOf(scale) > 340) {
        return Reading::OUT_OF_RANGE;
    }
    Big product = 0;
    long productExponent = 0;
    if (!number.digits.empty()) {
        if (orderOf(number) + orderOf(scale) < -400) {
            product = (number.negative != scale.negative) ? -1 : 1;
            productExponent = -800;
        } else {
            product = signedBig(number) * signedBig(scale);
            // The order checks above also bound this exponent, so the powers of ten below stay of
            // moderate size even for a number such as "1e100000".
            productExponent = number.exponent + scale.exponent;
        }
    }
    const long base = std::min({productExponent, offset.exponent, 0L});
    const Big sum = product * powerOfTen(productExponent - base) + signedBig(offset) * powerOfTen(offset.exponent - base);
    const Big unit = powerOfTen(-base);
    // Dividing the magnitude, not the signed sum, is what makes halves round away from zero on
    // both sides.
    Big magnitude = boost::multiprecision::abs(sum);
    Big rest = magnitude % unit;
    magnitude /= unit;
    if (rest * 2 >= unit) {
        ++magnitude;
    }
    if (magnitude > ULLONG_MAX) {
        return Reading::OUT_OF_RANGE;
    }
    value.negative = sum < 0 && magnitude != 0;
    value.magnitude = magnitude.convert_to<unsigned long long>();
    return Reading::VALUE;
}

} // namespace

// A false from the quick attempt means undecided, not invalid; the exact path alone names the
// reason for a refusal. In both paths value is written only on success, so it keeps its old
// content for any result but VALUE.
Reading readScaled(boost::string_view text, const Scaling& scaling, SignedWhole& value) {
    if (scaledInWideBits(text, scaling, value)) {
        return Reading::VALUE;
    }
    return readScaledExactly(text, scaling, value);
}

WholeLimits::WholeLimits(zobase::Type type, const zobase::OptionalVariantValue& min,
                         const zobase::OptionalVariantValue& max)
    : wholeType(type) {
    const DigitRange range = rangeOf(type);
    typeLow = SignedWhole{range.isSigned, range.maxMagnitude(true)};
    typeHigh = SignedWhole{false, range.maxMagnitude(false)};
    // An undeclared limit falls back to the type's own, so low() and high() always have a value;
    // the flags remember which were declared.
    lowest = min ? wholeOf(type, *min) : typeLow;
    highest = max ? wholeOf(type, *max) : typeHigh;
    lowIsDeclared = static_cast<bool>(min);
    highIsDeclared = static_cast<bool>(max);
}

// Declared limits are tested first: with a min of 10 on an unsigned type, -5 gives BELOW_MIN and
// not OUTSIDE_TYPE.
WholeLimits::Fit WholeLimits::fit(SignedWhole value) const {
    // A declared limit lies within the type, so it names the nearer bound.
    if (lowIsDeclared && compareWholes(value, lowest) < 0) {
        return BELOW_MIN;
    }
    if (highIsDeclared && compareWholes(value, highest) > 0) {
        return ABOVE_MAX;
    }
    if (compareWholes(value, typeLow) < 0 || compareWholes(value, typeHigh) > 0) {
        return OUTSIDE_TYPE;
    }
    return FITS;
}

zobase::Variant WholeLimits::variant(SignedWhole value) const {
    // A negative value is passed as its two's complement bits, so -1 becomes 2^64 - 1.
    return digitVariant(wholeType, value.negative ? 0ULL - value.magnitude : value.magnitude);
}

} // namespace korvanekit
