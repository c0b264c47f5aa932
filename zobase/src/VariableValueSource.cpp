/*
 * Gives the short text for the origin of a variable's value by looking up the full enumerator name
 * and skipping the prefix. A number without a name throws, with that number in the message.
 */
#include "zobase/src/VariableValueSource.h"

#include <cstddef>

#include <boost/lexical_cast.hpp>

#include "zobase/src/EnumerationTables.h"
#include "zobase/src/Exception.h"
#include "zobase/src/LocatedThrow.h"

namespace zobase {

namespace {

// The short text is the full name without its prefix.
const std::size_t PREFIX_LENGTH = sizeof("VVS_") - 1;

} // namespace

std::string getVariableValueSourceAsString(VariableValueSource source) {
    const char* name = enumnames::nameOf(source);
    if (name == nullptr) {
        const std::int32_t number = static_cast<std::int32_t>(source);
        ZOBASE_THROW(UnknownSourceException,
                     "Not known variable value source: " + boost::lexical_cast<std::string>(number));
    }
    // With a prefix of 4 characters, "VVS_LOGIC" becomes "LOGIC".
    return name + PREFIX_LENGTH;
}

} // namespace zobase
