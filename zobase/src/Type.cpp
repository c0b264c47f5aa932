/*
 * Converts between Type and its name through the stream operators, whose ArgumentException passes
 * straight to the caller.
 */
#include "zobase/src/Type.h"

#include <sstream>

namespace zobase {

Type getTypeFromString(const std::string& text) {
    std::istringstream stream(text);
    Type type = T_UNKNOWN;
    stream >> type;
    return type;
}

std::string getTypeAsString(Type type) {
    std::ostringstream stream;
    stream << type;
    return stream.str();
}

} // namespace zobase
