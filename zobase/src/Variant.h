#ifndef ZOBASE_VARIANT_H
#define ZOBASE_VARIANT_H

#include <string>
#include <type_traits>

#include <boost/mpl/begin_end.hpp>
#include <boost/mpl/distance.hpp>
#include <boost/mpl/find.hpp>
#include <boost/mpl/size.hpp>
#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include "zobase/src/types/Alert.h"

namespace zobase {

// The alternative's position is its zo-type id; keep the order.
typedef boost::variant<int, unsigned int, long long, unsigned long long, std::string, types::Alert> Variant;

// Position of T among the alternatives (what which() answers for a T),
// known at compile time.
template <typename T> constexpr int variantIndex() {
    typedef typename boost::mpl::begin<Variant::types>::type First;
    typedef typename boost::mpl::end<Variant::types>::type Last;
    typedef typename boost::mpl::find<Variant::types, T>::type Found;
    static_assert(!std::is_same<Found, Last>::value, "T is not an alternative of Variant");
    return boost::mpl::distance<First, Found>::value;
}

// The zo-type ids appear in messages and in hosts; the compiler keeps them.
static_assert(variantIndex<int>() == 0, "zo-type id 0 is int");
static_assert(variantIndex<unsigned int>() == 1, "zo-type id 1 is unsigned int");
static_assert(variantIndex<long long>() == 2, "zo-type id 2 is long long");
static_assert(variantIndex<unsigned long long>() == 3, "zo-type id 3 is unsigned long long");
static_assert(variantIndex<std::string>() == 4, "zo-type id 4 is std::string");
static_assert(variantIndex<types::Alert>() == 5, "zo-type id 5 is types::Alert");
static_assert(boost::mpl::size<Variant::types>::value == 6, "a new alternative needs its id");

typedef boost::optional<std::string> OptionalStringValue;
typedef boost::optional<Variant> OptionalVariantValue;

} // namespace zobase

#endif
