/*
 * Gives the short text of a variable state by looking up its full enumerator name and skipping the
 * prefix. A number without a name throws, with that number in the message.
 */
#include "zobase/src/VariableState.h"

#include <cstddef>

#include <boost/lexical_cast.hpp>

#include "zobase/src/EnumerationTables.h"
#include "zobase/src/Exception.h"
#include "zobase/src/LocatedThrow.h"

namespace zobase {

namespace {

// The short text is the full name without its prefix.
const std::size_t PREFIX_LENGTH = sizeof("VS_") - 1;

} // namespace

std::string getStatusAsString(VariableState state) {
    const char* name = enumnames::nameOf(state);
    if (name == nullptr) {
        const std::int32_t number = static_cast<std::int32_t>(state);
        ZOBASE_THROW(UnknownStateException,
                     "Not known variable status: " + boost::lexical_cast<std::string>(number));
    }
    // With a prefix of 3 characters, "VS_DIRTY" becomes "DIRTY".
    return name + PREFIX_LENGTH;
}

} // namespace zobase
