#ifndef ZOBASE_LEXICAL_CAST_HELPERS_H
#define ZOBASE_LEXICAL_CAST_HELPERS_H

#include <string>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace zobase {

// Text of a configured value to the alternative paired with type; an absent
// text gives that alternative's empty value.
Variant getVariantFromString(Type type, const OptionalStringValue& text);
// Hexadecimal for T_UINTHEX/T_ULONGLONGHEX, decimal otherwise; width follows the held alternative.
std::string getVariantAsString(Type type, const Variant& value);
std::string getVariantAsString(const Variant& value);
// Any numeric value, or a decimal text, as a signed 64-bit number.
long long getVariantAsDigit(const Variant& value);
// Any numeric value brought to the alternative paired with a digit type.
Variant getVariantAsDigit(Type type, const Variant& value);

} // namespace zobase

#endif
