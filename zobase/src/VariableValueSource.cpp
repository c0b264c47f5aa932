#include "VariableValueSource.h"

#include <boost/lexical_cast.hpp>

#include "Exception.h"
#include "LocatedThrow.h"

namespace zobase {

namespace {

// Indexed by the enumerator value.
const char* const SOURCE_TEXTS[] = {
    "UNKNOWN",       "LOGIC",         "REMOTE_SRV", "ZOPROTOCOL_INTERFACE",
    "LOCAL_STORAGE", "CONFIGURATION_FILE",
};

const std::int32_t SOURCE_COUNT = sizeof(SOURCE_TEXTS) / sizeof(SOURCE_TEXTS[0]);

} // namespace

std::string getVariableValueSourceAsString(VariableValueSource source) {
    const std::int32_t number = static_cast<std::int32_t>(source);
    if (number < 0 || number >= SOURCE_COUNT) {
        ZOBASE_THROW(UnknownSourceException, "Not known variable value source: " +
                                                 boost::lexical_cast<std::string>(number));
    }
    return SOURCE_TEXTS[number];
}

} // namespace zobase
