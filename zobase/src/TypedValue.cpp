#include "TypedValue.h"

#include <type_traits>

#include <boost/lexical_cast.hpp>
#include <boost/mpl/begin_end.hpp>
#include <boost/mpl/distance.hpp>
#include <boost/mpl/find.hpp>

#include "Exception.h"
#include "LocatedThrow.h"
#include "Variable.h"
#include "Variant.h"

namespace zobase {

namespace {

// Position of T among the alternatives, known at compile time so that a read
// never has to build a Variant to learn it.
template <typename T> constexpr int alternativeIndex() {
    typedef typename boost::mpl::begin<Variant::types>::type First;
    typedef typename boost::mpl::end<Variant::types>::type Last;
    typedef typename boost::mpl::find<Variant::types, T>::type Found;
    static_assert(!std::is_same<Found, Last>::value, "T is not an alternative of Variant");
    return boost::mpl::distance<First, Found>::value;
}

} // namespace

template <typename T> T getValue(const Variable& variable) {
    if (!variable.isReadable()) {
        ZOBASE_THROW(IsNotReadableException,
                     "Variable " + variable.getName() + " is not readable");
    }
    const int stored = variable.value.which();
    const int requested = alternativeIndex<T>();
    if (stored != requested) {
        ZOBASE_THROW(BadVariableTypeException,
                     "Variable is initialized by zo-type id " +
                         boost::lexical_cast<std::string>(stored) +
                         " but called get operation with " +
                         boost::lexical_cast<std::string>(requested) + " type");
    }
    return boost::get<T>(variable.value);
}

template int getValue<int>(const Variable&);
template unsigned int getValue<unsigned int>(const Variable&);
template long long getValue<long long>(const Variable&);
template unsigned long long getValue<unsigned long long>(const Variable&);
template std::string getValue<std::string>(const Variable&);
template types::Alert getValue<types::Alert>(const Variable&);

} // namespace zobase
