/*
 * Turns a set of flag bits into text by walking a table of bits and tokens, whose order fixes the
 * order of the output. The table's bits add up to VF_KNOWN_MASK, so a new flag needs both a row
 * and a wider mask.
 */
#include "zobase/src/VariableFlags.h"

#include <boost/lexical_cast.hpp>

#include "zobase/src/Exception.h"
#include "zobase/src/LocatedThrow.h"

namespace zobase {

namespace {

struct FlagToken {
    VariableFlags bit;
    const char* token;
};

const FlagToken FLAG_TOKENS[] = {
    {VF_REMOTE, "RV|"},    {VF_LOCAL, "LV|"}, {VF_FORCED, "FC|"},
    {VF_TEST_MODE, "TM|"}, {VF_RE, "RE|"},    {VF_RR, "RR|"},
};

} // namespace

std::string getFlagsAsString(VariableFlags flags) {
    if (flags == 0) {
        return "NF";
    }
    if (flags & ~static_cast<VariableFlags>(VF_KNOWN_MASK)) {
        ZOBASE_THROW(UnknownFlagException, "Flags variable " + boost::lexical_cast<std::string>(flags) +
                                               " contains at least one not known flag");
    }

    std::string text;
    text.reserve(100);
    // Flags 5 collects "RV|FC|", and dropping the last separator leaves "RV|FC".
    for (const FlagToken& entry : FLAG_TOKENS) {
        if (flags & entry.bit) {
            text += entry.token;
        }
    }
    // flags is non-zero and known here, so at least one token was appended.
    text.pop_back();
    return text;
}

} // namespace zobase
