/*
 * Reads a variable's value as one exact C++ type, checking the readable right first and then the
 * held alternative, so that an unreadable variable reveals nothing about its type.
 */
#include "zobase/src/TypedValue.h"

#include <boost/lexical_cast.hpp>

#include "zobase/src/Exception.h"
#include "zobase/src/LocatedThrow.h"
#include "zobase/src/Variable.h"
#include "zobase/src/Variant.h"

namespace zobase {

template <typename T> T getValue(const Variable& variable) {
    if (!variable.isReadable()) {
        ZOBASE_THROW(IsNotReadableException, "Variable " + variable.getName() + " is not readable");
    }
    // Both numbers are positions in Variant and not Type constants; T_UINT and T_UINTHEX, for
    // instance, share one alternative.
    const int stored = variable.value.which();
    const int requested = variantIndex<T>();
    if (stored != requested) {
        ZOBASE_THROW(BadVariableTypeException, "Variable is initialized by zo-type id " +
                                                   boost::lexical_cast<std::string>(stored) +
                                                   " but called get operation with " +
                                                   boost::lexical_cast<std::string>(requested) + " type");
    }
    return boost::get<T>(variable.value);
}

// The template body is visible only here, so a further alternative needs its own line, matched by
// an extern declaration in the header.
template int getValue<int>(const Variable&);
template unsigned int getValue<unsigned int>(const Variable&);
template long long getValue<long long>(const Variable&);
template unsigned long long getValue<unsigned long long>(const Variable&);
template std::string getValue<std::string>(const Variable&);
template types::Alert getValue<types::Alert>(const Variable&);

} // namespace zobase
