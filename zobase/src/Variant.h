#ifndef ZOBASE_VARIANT_H
#define ZOBASE_VARIANT_H

#include <string>

#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include "types/Alert.h"

namespace zobase {

// The alternative's position is its zo-type id; keep the order.
typedef boost::variant<int, unsigned int, long long, unsigned long long, std::string, types::Alert>
    Variant;

typedef boost::optional<std::string> OptionalStringValue;
typedef boost::optional<Variant> OptionalVariantValue;

} // namespace zobase

#endif
