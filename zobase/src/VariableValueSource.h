/*
 * Defines where a variable's value came from, with text and stream conversions. The numbers are
 * written out and the underlying type is fixed, so a value outside the list can still be held and
 * reported.
 */
#ifndef ZOBASE_VARIABLE_VALUE_SOURCE_H
#define ZOBASE_VARIABLE_VALUE_SOURCE_H

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zobase {

enum VariableValueSource : std::int32_t {
    VVS_UNKNOWN = 0,
    VVS_LOGIC = 1,
    VVS_REMOTE_SRV = 2,
    VVS_ZOPROTOCOL_INTERFACE = 3,
    VVS_LOCAL_STORAGE = 4,
    VVS_CONFIGURATION_FILE = 5
};

// Short text without the "VVS_" prefix; UnknownSourceException outside the enumeration.
std::string getVariableValueSourceAsString(VariableValueSource source);

} // namespace zobase

std::ostream& operator<<(std::ostream& stream, zobase::VariableValueSource value);
std::istream& operator>>(std::istream& stream, zobase::VariableValueSource& value);

#endif
