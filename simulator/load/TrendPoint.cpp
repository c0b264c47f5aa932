/*
 * Turns the text of one cell into a value for an integer variable, or into the meaning the
 * scenario gives a word. The constructor works out the permitted range, setScale() and addText()
 * complete the set-up, and read() then leaves the object unchanged. read() looks up non-numbers
 * among the texts, parses plain whole numbers as integers when no scaling applies, and takes other
 * numbers through double and rounding. Both number routes end in a sign and a magnitude, which
 * fits() checks against the range before the conversion to the variable's type. A cell that cannot
 * be used gives false and a message in why.
 */
#include "simulator/load/TrendPoint.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/Type.h"

namespace korvanesim {

namespace {

using Whole = TrendPoint::Whole;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 as a is below, at or above b.
int compare(Whole a, Whole b) {
    if (a.magnitude == 0 && b.magnitude == 0) {
        return 0;
    }
    if (a.negative != b.negative) {
        return a.negative && a.magnitude != 0 ? -1 : (b.negative && b.magnitude != 0 ? 1 : 0);
    }
    int byMagnitude = a.magnitude < b.magnitude ? -1 : a.magnitude > b.magnitude;
    // Among negatives the larger magnitude is the lower number: for -5 against -3 byMagnitude is
    // 1, so the result is -1.
    return a.negative ? -byMagnitude : byMagnitude;
}

std::string shortNumber(double x) {
    char out[32];
    std::snprintf(out, sizeof out, "%.15g", x);
    return out;
}

std::string text(Whole w) { return (w.negative && w.magnitude ? "-" : "") + std::to_string(w.magnitude); }

// "[+-]digits[.digits][(e|E)[+-]digits]"; integral when it has neither a
// fraction nor an exponent.
bool isNumber(boost::string_view cell, bool& integral) {
    std::size_t i = 0;
    const std::size_t n = cell.size();
    if (i < n && (cell[i] == '+' || cell[i] == '-')) {
        ++i;
    }
    std::size_t digits = i;
    while (i < n && isDigit(cell[i])) {
        ++i;
    }
    // At least one digit must come before the point, and the check below wants one after it, so
    // ".5" and "5." are not numbers and read() looks them up as texts.
    if (i == digits) {
        return false;
    }
    integral = true;
    if (i < n && cell[i] == '.') {
        integral = false;
        std::size_t fraction = ++i;
        while (i < n && isDigit(cell[i])) {
            ++i;
        }
        if (i == fraction) {
            return false;
        }
    }
    if (i < n && (cell[i] == 'e' || cell[i] == 'E')) {
        integral = false;
        ++i;
        if (i < n && (cell[i] == '+' || cell[i] == '-')) {
            ++i;
        }
        std::size_t exponent = i;
        while (i < n && isDigit(cell[i])) {
            ++i;
        }
        if (i == exponent) {
            return false;
        }
    }
    return i == n;
}

// A cell of at most 15 digits without exponent, as from_chars reads it but
// faster: both the digits and the power of ten are exact doubles, so their
// quotient is the correctly rounded value.
bool shortDecimal(boost::string_view cell, double& value) {
    static const double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Reads cell[0] unchecked, so the cell must not be empty; read() calls this only after
    // isNumber() has accepted it.
    std::size_t i = cell[0] == '-' || cell[0] == '+';
    long long digits = 0;
    int count = 0;
    // Stays -1 until a point is seen, then counts the digits after it. "-12.50" gives digits 1250
    // and fraction 2, so 1250 / 100 = 12.5, negated at the end.
    int fraction = -1;
    for (; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c == '.') {
            fraction = 0;
            continue;
        }
        // An exponent's "e" also ends here, which sends the cell to from_chars. Leading zeros
        // count towards the 15 digits, which costs speed but not accuracy.
        if (!isDigit(c) || ++count > 15) {
            return false;
        }
        digits = digits * 10 + (c - '0');
        fraction += fraction >= 0;
    }
    value = static_cast<double>(digits) / POWERS[fraction < 0 ? 0 : fraction];
    if (cell[0] == '-') {
        value = -value;
    }
    return true;
}

// The nearest integer, halves away from zero, a half decided on the decimal
// text: 2.675 × 100 comes out as 267.49999999999997 in binary.
double roundHalfAway(double x) {
    double whole = std::trunc(x);
    double rest = std::fabs(x - whole);
    double slack = 1e-12 * std::fmax(1.0, std::fabs(x));
    if (std::fabs(rest - 0.5) <= slack) {
        return whole + std::copysign(1.0, x);
    }
    return std::round(x);
}

} // namespace

TrendPoint::TrendPoint(std::string point, std::string variable, zobase::Type type,
                       const zobase::OptionalVariantValue& min, const zobase::OptionalVariantValue& max)
    : pointName(std::move(point)), variableName(std::move(variable)), variableType(type) {
    switch (type) {
    case zobase::T_INT:
        isSigned = true;
        // The lowest int has a magnitude one above that of the highest, 2147483648 against
        // 2147483647, which the sign and magnitude form holds without overflow.
        low = Whole{true, 1ULL << 31};
        high = Whole{false, (1ULL << 31) - 1};
        break;
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        isSigned = false;
        low = Whole{false, 0};
        high = Whole{false, 0xffffffffULL};
        break;
    case zobase::T_LONGLONG:
        isSigned = true;
        low = Whole{true, 1ULL << 63};
        high = Whole{false, (1ULL << 63) - 1};
        break;
    default:
        // Every type not listed above gets the full unsigned 64-bit range, matching the default
        // case at the end of read().
        isSigned = false;
        low = Whole{false, 0};
        high = Whole{false, ULLONG_MAX};
        break;
    }
    // A declared limit replaces the type's own. This has to follow the switch because wholeOf()
    // depends on isSigned, and the two flags choose the wording of the message in fits().
    if (min) {
        low = wholeOf(*min);
        lowIsDeclared = true;
    }
    if (max) {
        high = wholeOf(*max);
        highIsDeclared = true;
    }
}

Whole TrendPoint::wholeOf(const zobase::Variant& value) const {
    const long long bits = zobase::getVariantAsDigit(value);
    if (isSigned && bits < 0) {
        // Negated as unsigned, because -LLONG_MIN overflows a long long; here it becomes 2^63. For
        // an unsigned variable negative bits are instead the upper half of the range, so -1 stands
        // for 18446744073709551615.
        return Whole{true, 0ULL - static_cast<unsigned long long>(bits)};
    }
    return Whole{false, static_cast<unsigned long long>(bits)};
}

void TrendPoint::setScale(double scaleBy, double offsetBy) {
    scale = scaleBy;
    offset = offsetBy;
}

bool TrendPoint::fits(Whole value, std::string& why) const {
    const bool below = compare(value, low) < 0;
    if (!below && compare(value, high) <= 0) {
        return true;
    }
    // The message blames the description's limit or the type, depending on where the bound that
    // was crossed came from.
    if (below ? lowIsDeclared : highIsDeclared) {
        why = "the value " + text(value) + " for \"" + variableName + "\" is " +
              (below ? "below its min " : "above its max ") + text(below ? low : high);
    } else {
        why = "the value " + text(value) + " does not fit a " + zobase::getTypeAsString(variableType) +
              ", the type of \"" + variableName + "\"";
    }
    return false;
}

bool TrendPoint::read(boost::string_view cell, CellReading& reading, std::string& why) const {
    bool integral = false;
    if (!isNumber(cell, integral)) {
        // Only cells that are not numbers get here, so a text spelled like a number, such as "12",
        // is never looked up.
        auto meaning = texts.find(std::string(cell.data(), cell.size()));
        if (meaning == texts.end()) {
            why = "\"" + std::string(cell.data(), cell.size()) +
                  "\" is not a number, and the scenario names no meaning for it for the point \"" +
                  pointName + "\" (give it under \"texts\")";
            return false;
        }
        reading.kind = CellReading::TEXT;
        // Points into texts, so it is good only as long as this object is; adding further texts
        // does not move the map's entries.
        reading.meaning = &meaning->second;
        return true;
    }
    Whole value{false, 0};
    // Whole cells stay out of double here, which cannot hold every integer above 2^53:
    // 9007199254740993 would become 9007199254740992.
    if (integral && scale == 1 && offset == 0) {
        const char* from = cell.data();
        const char* to = cell.data() + cell.size();
        // from_chars takes no sign for an unsigned type, so the sign is kept apart and skipped.
        // isNumber() has already vouched for the digits, which leaves a magnitude beyond 64 bits
        // as the only error.
        value.negative = *from == '-';
        from += (*from == '-' || *from == '+');
        auto parsed = std::from_chars(from, to, value.magnitude);
        if (parsed.ec != std::errc()) {
            why = "the value " + std::string(cell.data(), cell.size()) + " does not fit a " +
                  zobase::getTypeAsString(variableType) + ", the type of \"" + variableName + "\"";
            return false;
        }
    } else {
        double number = 0;
        bool inRange = true;
        if (!shortDecimal(cell, number)) {
            // from_chars rejects a leading "+" but reads a "-" itself.
            const char* from = cell.data() + (cell[0] == '+');
            inRange = std::from_chars(from, cell.data() + cell.size(), number).ec == std::errc();
        }
        double x = roundHalfAway(number * scale + offset);
        // Must come before the cast below, since converting a double of 2^64 or more to unsigned
        // long long is undefined. inRange is needed as well: for "1e999" from_chars leaves number
        // at 0, and x would pass as the bare offset.
        if (!inRange || !std::isfinite(x) || std::fabs(x) >= 18446744073709551616.0) {
            why = "the value " + std::string(cell.data(), cell.size()) + " × " + shortNumber(scale) + " + " +
                  shortNumber(offset) + " does not fit a " + zobase::getTypeAsString(variableType) +
                  ", the type of \"" + variableName + "\"";
            return false;
        }
        value.negative = x < 0;
        value.magnitude = static_cast<unsigned long long>(std::fabs(x));
    }
    if (!fits(value, why)) {
        return false;
    }
    // Builds the two's complement pattern: -5 becomes 2^64 - 5, whose low 32 bits, 4294967291,
    // turn back into -5 as an int.
    unsigned long long bits = value.negative ? 0ULL - value.magnitude : value.magnitude;
    // reading.meaning is not reset here, so a caller that reuses a CellReading has to look at kind
    // first.
    reading.kind = CellReading::VALUE;
    switch (variableType) {
    case zobase::T_INT:
        reading.value = static_cast<int>(static_cast<unsigned int>(bits));
        break;
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        reading.value = static_cast<unsigned int>(bits);
        break;
    case zobase::T_LONGLONG:
        reading.value = static_cast<long long>(bits);
        break;
    default:
        reading.value = bits;
        break;
    }
    return true;
}

} // namespace korvanesim
