#ifndef ZOBASE_VARIABLE_FLAGS_H
#define ZOBASE_VARIABLE_FLAGS_H

#include <cstdint>
#include <string>

namespace zobase {

typedef std::uint32_t VariableFlags;
typedef std::uint32_t VariableInfoFlags;

enum : VariableFlags {
    VF_REMOTE = 1, // "RV"
    VF_LOCAL = 2, // "LV"
    VF_FORCED = 4, // "FC"
    VF_TEST_MODE = 8, // "TM"
    VF_RE = 16, // "RE"
    VF_RR = 32, // "RR"
    VF_KNOWN_MASK = 63
};

// Either bit marks a parameter variable.
enum : VariableInfoFlags { VIF_PARAMETER = 1, VIF_PARAMETER_ALT = 2 };

// "NF" for no flags, else the set tokens joined by '|'; UnknownFlagException for bits outside 63.
std::string getFlagsAsString(VariableFlags flags);

} // namespace zobase

#endif
