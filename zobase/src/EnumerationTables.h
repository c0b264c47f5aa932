#ifndef ZOBASE_ENUMERATION_TABLES_H
#define ZOBASE_ENUMERATION_TABLES_H

// Private to the framework: the one name table of each enumeration, which the
// stream operators and the short texts both read. Hidden, so that it never
// becomes part of the plug-in's interface.

#include "zobase/src/VariableState.h"
#include "zobase/src/VariableValueSource.h"

namespace zobase {
namespace enumnames {

// The full name ("VS_EMPTY"), null for a value outside the enumeration.
__attribute__((visibility("hidden"))) const char* nameOf(VariableState value);
// The full name ("VVS_LOGIC"), null for a value outside the enumeration.
__attribute__((visibility("hidden"))) const char* nameOf(VariableValueSource value);

} // namespace enumnames
} // namespace zobase

#endif
