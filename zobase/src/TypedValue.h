#ifndef ZOBASE_TYPED_VALUE_H
#define ZOBASE_TYPED_VALUE_H

#include <string>

#include "zobase/src/types/Alert.h"

namespace zobase {

class Variable;

// The stored value as exactly T, without conversion. Instantiated for the six
// alternatives of Variant only.
template <typename T> T getValue(const Variable& variable);

extern template int getValue<int>(const Variable&);
extern template unsigned int getValue<unsigned int>(const Variable&);
extern template long long getValue<long long>(const Variable&);
extern template unsigned long long getValue<unsigned long long>(const Variable&);
extern template std::string getValue<std::string>(const Variable&);
extern template types::Alert getValue<types::Alert>(const Variable&);

} // namespace zobase

#endif
