/*
 * Carries integer variants through long double and back, so that limits and scaling work on one
 * number type. digitOf reads a variant, lowestOf and highestOf bound the type, and variantOf
 * returns to the type's own alternative once the caller has checked those bounds.
 */
#include "gateway/DigitValue.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace korvanegw {

// Relies on the integer types standing together in the enumeration.
bool isBindableType(zobase::Type type) { return type >= zobase::T_INT && type <= zobase::T_ULONGLONGHEX; }

namespace {

struct DigitValueVisitor : boost::static_visitor<long double> {
    long double operator()(int v) const { return v; }
    long double operator()(unsigned int v) const { return v; }
    long double operator()(long long v) const { return static_cast<long double>(v); }
    long double operator()(unsigned long long v) const { return static_cast<long double>(v); }
    // Takes the alternatives that are not numbers and reads them as 0; for the four integer types
    // the exact overloads win.
    template <typename Other> long double operator()(const Other&) const { return 0; }
};

} // namespace

long double digitOf(const zobase::Variant& value) { return boost::apply_visitor(DigitValueVisitor(), value); }

long double lowestOf(zobase::Type type) {
    switch (type) {
    case zobase::T_INT:
        return std::numeric_limits<int>::min();
    case zobase::T_LONGLONG:
        return static_cast<long double>(std::numeric_limits<long long>::min());
    // The unsigned types start at 0, and so does any type that is not bindable.
    default:
        return 0;
    }
}

long double highestOf(zobase::Type type) {
    switch (type) {
    case zobase::T_INT:
        return std::numeric_limits<int>::max();
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return std::numeric_limits<unsigned int>::max();
    case zobase::T_LONGLONG:
        return static_cast<long double>(std::numeric_limits<long long>::max());
    default:
        return static_cast<long double>(std::numeric_limits<unsigned long long>::max());
    }
}

// The cast drops a fraction, so 2.9 becomes 2, and it is undefined for a value outside the target
// type.
zobase::Variant variantOf(zobase::Type type, long double whole) {
    switch (type) {
    case zobase::T_INT:
        return zobase::Variant(static_cast<int>(whole));
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return zobase::Variant(static_cast<unsigned int>(whole));
    case zobase::T_LONGLONG:
        return zobase::Variant(static_cast<long long>(whole));
    default:
        return zobase::Variant(static_cast<unsigned long long>(whole));
    }
}

std::string formatNumber(long double value) {
    char text[64];
    // A whole number below 1e19 has at most 19 digits and a sign, which fits the buffer without an
    // exponent: 3.0 gives "3". Fractions, larger values and NaN take the other branch, where 2.5
    // gives "2.5".
    if (value == std::floor(value) && std::fabs(value) < 1e19L) {
        std::snprintf(text, sizeof text, "%.0Lf", value);
    } else {
        std::snprintf(text, sizeof text, "%.10Lg", value);
    }
    return text;
}

} // namespace korvanegw
