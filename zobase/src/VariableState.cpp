#include "VariableState.h"

#include <boost/lexical_cast.hpp>

#include "Exception.h"
#include "LocatedThrow.h"

namespace zobase {

namespace {

// Indexed by the enumerator value.
const char* const STATUS_TEXTS[] = {
    "EMPTY",      "CREATED",      "CHANGED",       "SYNCHRONIZED", "DIRTY",
    "UPDATING",   "ACKNOWLEDGED", "UPDATE_FAILED", "RESTORED",
};

const std::int32_t STATUS_COUNT = sizeof(STATUS_TEXTS) / sizeof(STATUS_TEXTS[0]);

} // namespace

std::string getStatusAsString(VariableState state) {
    const std::int32_t number = static_cast<std::int32_t>(state);
    if (number < 0 || number >= STATUS_COUNT) {
        ZOBASE_THROW(UnknownStateException,
                     "Not known variable status: " + boost::lexical_cast<std::string>(number));
    }
    return STATUS_TEXTS[number];
}

} // namespace zobase
