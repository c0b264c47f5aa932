/*
 * Defines the states a variable can report through getStatus, with their text and stream
 * conversions. The numbers are written out, so inserting a state between two others does not
 * silently shift the ones after it.
 */
#ifndef ZOBASE_VARIABLE_STATE_H
#define ZOBASE_VARIABLE_STATE_H

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zobase {

enum VariableState : std::int32_t {
    VS_EMPTY = 0,
    VS_CREATED = 1,
    VS_CHANGED = 2,
    VS_SYNCHRONIZED = 3,
    VS_DIRTY = 4,
    VS_UPDATING = 5,
    VS_ACKNOWLEDGED = 6,
    VS_UPDATE_FAILED = 7,
    VS_RESTORED = 8
};

// Short text without the "VS_" prefix; UnknownStateException outside the enumeration.
std::string getStatusAsString(VariableState state);

} // namespace zobase

std::ostream& operator<<(std::ostream& stream, zobase::VariableState value);
std::istream& operator>>(std::istream& stream, zobase::VariableState& value);

#endif
