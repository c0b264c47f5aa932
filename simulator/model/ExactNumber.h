#ifndef KORVANE_SIM_EXACT_NUMBER_H
#define KORVANE_SIM_EXACT_NUMBER_H

#include "zobase/src/Variant.h"

namespace korvanesim {

// A value of any integer type as sign and magnitude: every 64-bit value,
// signed or not, compares exactly on every platform.
struct ExactNumber {
    bool negative;
    unsigned long long magnitude;
};

ExactNumber exactNumber(const zobase::Variant& value);
// -1, 0 or 1 as a is below, equal to or above b.
int compareExact(const ExactNumber& a, const ExactNumber& b);
// |a - b|, at most 2^64 - 1.
unsigned long long exactDistance(const ExactNumber& a, const ExactNumber& b);

// -1, 0 or 1 as a is below, equal to or above b; exact for every 64-bit value,
// signed or not.
int compareNumbers(const zobase::Variant& a, const zobase::Variant& b);

} // namespace korvanesim

#endif
