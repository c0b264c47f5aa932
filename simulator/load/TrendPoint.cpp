/*
 * Decides what a cell of a recording means for one point. read first tries the cell as a number,
 * which it scales, holds to the variable's limits and returns as a typed value; a cell that is no
 * number must be a text with a known meaning. statusMeaning looks up the flags of a status cell in
 * a table of its own. The scaling and both tables must be filled in before cells are read, and a
 * refused cell is reported by false and a reason, not by an exception.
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

// Compares directly, so the bytes of UTF-8 text, negative where char is signed, are simply not
// digits; std::isdigit is undefined for such values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "[+-]digits[.digits][(e|E)[+-]digits]"; integral when it has neither a
// fraction nor an exponent.
bool isNumber(boost::string_view cell, bool& integral) {
    // The whole cell must match, with digits on both sides of a point: "-3.5e2" passes, while
    // ".5", "5.", "1e" and " 5" do not.
    std::size_t i = 0;
    const std::size_t n = cell.size();
    if (i < n && (cell[i] == '+' || cell[i] == '-')) {
        ++i;
    }
    std::size_t digits = i;
    while (i < n && isDigit(cell[i])) {
        ++i;
    }
    if (i == digits) {
        return false;
    }
    // Only meaningful when the function returns true: "12x" sets it too and then fails at the end.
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

} // namespace

// Uses the same grammar as read, so the loader refuses exactly those texts that read would take as
// numbers.
bool isTrendNumber(boost::string_view cell) {
    bool integral = false;
    return isNumber(cell, integral);
}

TrendPoint::TrendPoint(std::string point, std::string variable, zobase::Type type,
                       const zobase::OptionalVariantValue& min, const zobase::OptionalVariantValue& max)
    : pointName(std::move(point)), variableName(std::move(variable)), variableType(type), limits(type, min, max) {}

// The first flag in the cell's own order that has a meaning wins. With a meaning for "B" only,
// "{A, B}" skips "A", trims the space and finds "B"; null when no flag has one.
const TextMeaning* TrendPoint::statusMeaning(boost::string_view cell) const {
    // The braces are optional, and the size test keeps a lone "{" from being cut as a pair.
    if (cell.size() >= 2 && cell.front() == '{' && cell.back() == '}') {
        cell = cell.substr(1, cell.size() - 2);
    }
    while (!cell.empty()) {
        const std::size_t comma = cell.find(',');
        boost::string_view flag = cell.substr(0, comma);
        cell = comma == boost::string_view::npos ? boost::string_view() : cell.substr(comma + 1);
        while (!flag.empty() && flag.front() == ' ') {
            flag.remove_prefix(1);
        }
        while (!flag.empty() && flag.back() == ' ') {
            flag.remove_suffix(1);
        }
        auto it = statusFlags.find(std::string(flag.data(), flag.size()));
        if (it != statusFlags.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// Sets reading only on success, and then only the kind and the field that goes with it, so callers
// must check kind first. A meaning points into this point's table and is valid no longer than the
// point.
bool TrendPoint::read(boost::string_view cell, CellReading& reading, std::string& why) const {
    bool integral = false;
    if (!isNumber(cell, integral)) {
        auto meaning = texts.find(std::string(cell.data(), cell.size()));
        if (meaning == texts.end()) {
            why = "\"" + std::string(cell.data(), cell.size()) +
                  "\" is not a number, and the scenario names no meaning for it for the point \"" +
                  pointName + "\" (give it under \"texts\")";
            return false;
        }
        reading.kind = CellReading::TEXT;
        reading.meaning = &meaning->second;
        return true;
    }
    korvanekit::SignedWhole value;
    const auto cellText = [&cell] {
        return std::string(cell.data(), cell.size());
    };
    const auto doesNotFit = [&] {
        return " does not fit a " + zobase::getTypeAsString(variableType) + ", the type of \"" + variableName + "\"";
    };
    if (integral && scaling.isIdentity()) {
        // Most cells: read in place, without the decimal arithmetic.
        const char* from = cell.data();
        const char* to = cell.data() + cell.size();
        // The sign is taken off by hand because from_chars accepts no plus sign: "-42" becomes
        // negative with magnitude 42. isNumber has ensured a digit, so reading the first character
        // is in bounds.
        value.negative = *from == '-';
        from += (*from == '-' || *from == '+');
        // The rest is known to be all digits, so the only failure left is a number too large for
        // the magnitude.
        if (std::from_chars(from, to, value.magnitude).ec != std::errc()) {
            why = "the value " + cellText() + doesNotFit();
            return false;
        }
    } else {
        // Takes fractions, exponents and scaled points.
        switch (korvanekit::readScaled(cell, scaling, value)) {
        case korvanekit::Reading::VALUE:
            break;
        case korvanekit::Reading::TOO_MANY_DIGITS:
            why = "the value " + cellText() + " has more than " +
                  std::to_string(korvanekit::MAX_SIGNIFICANT_DIGITS) + " significant digits";
            return false;
        default:
            why = "the value " + cellText() + " × " + scaling.scaleText() + " + " + scaling.offsetText() +
                  doesNotFit();
            return false;
        }
    }
    // The limits apply after scaling: a cell of 12.5 with scale 10 and offset 0 is 125, which is
    // above a max of 100.
    switch (limits.fit(value)) {
    case korvanekit::WholeLimits::FITS:
        break;
    case korvanekit::WholeLimits::BELOW_MIN:
        why = "the value " + korvanekit::wholeText(value) + " for \"" + variableName + "\" is below its min " +
              korvanekit::wholeText(limits.low());
        return false;
    case korvanekit::WholeLimits::ABOVE_MAX:
        why = "the value " + korvanekit::wholeText(value) + " for \"" + variableName + "\" is above its max " +
              korvanekit::wholeText(limits.high());
        return false;
    case korvanekit::WholeLimits::OUTSIDE_TYPE:
        why = "the value " + korvanekit::wholeText(value) + doesNotFit();
        return false;
    }
    reading.kind = CellReading::VALUE;
    reading.value = limits.variant(value);
    return true;
}

} // namespace korvanesim
