/*
 * Reduces integers of any type to sign and magnitude, then compares or subtracts those, so mixed
 * signedness never meets in one expression.
 */
#include "simulator/model/ExactNumber.h"

#include <climits>

#include <boost/variant/get.hpp>

#include "zobase/src/LexicalCastHelpers.h"

namespace korvanesim {

namespace {

ExactNumber signedExactNumber(long long n) {
    // Negating in unsigned arithmetic keeps LLONG_MIN exact, with magnitude 2^63; negating it as
    // signed would overflow.
    return ExactNumber{
        n < 0, n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n)};
}

} // namespace

ExactNumber exactNumber(const zobase::Variant& value) {
    // The unsigned types are taken out first, since values above LLONG_MAX do not fit the signed
    // path below.
    if (const unsigned int* n = boost::get<unsigned int>(&value)) {
        return ExactNumber{false, *n};
    }
    if (const unsigned long long* n = boost::get<unsigned long long>(&value)) {
        return ExactNumber{false, *n};
    }
    return signedExactNumber(zobase::getVariantAsDigit(value));
}

int compareExact(const ExactNumber& a, const ExactNumber& b) {
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    if (a.magnitude == b.magnitude) {
        return 0;
    }
    bool smaller = a.magnitude < b.magnitude;
    // Among negatives the larger magnitude is the lower number: -5 against -3 gives -1.
    return smaller != a.negative ? -1 : 1;
}

unsigned long long exactDistance(const ExactNumber& a, const ExactNumber& b) {
    if (a.negative == b.negative) {
        return a.magnitude > b.magnitude ? a.magnitude - b.magnitude : b.magnitude - a.magnitude;
    }
    unsigned long long sum = a.magnitude + b.magnitude;
    // A wrapped sum is smaller than either operand, so the distance is capped.
    return sum < a.magnitude ? ULLONG_MAX : sum;
}

int compareNumbers(const zobase::Variant& a, const zobase::Variant& b) {
    return compareExact(exactNumber(a), exactNumber(b));
}

} // namespace korvanesim
