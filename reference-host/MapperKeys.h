#ifndef REFHOST_MAPPER_KEYS_H
#define REFHOST_MAPPER_KEYS_H

#include <string>

#include <boost/none.hpp>

#include "zobase/src/VariableInfo.h"

namespace refhost {

// The temperature mapper's instance keys, in the order the mapper binds them;
// a host that configures a mapper declares every one of them.
inline constexpr const char* MAPPER_KEYS[] = {
    "output.t.value",         "output.t.err",         "setting.t.calib.value",
    "setting.t.manual.value", "setting.t.manual.err", "setting.t.value.mode",
    "setting.t.err.mode",     "setting.t.smooth",     "input.t.value",
    "input.t.err"};

// A host variable of type T_INT, readable and writable from everywhere.
inline zobase::VariableInfo intVariable(const std::string& name,
                                        const zobase::OptionalVariantValue& defaultValue = boost::none) {
    return zobase::VariableInfo(name, zobase::T_INT, true, true, true, true, boost::none, boost::none,
                                defaultValue, "", false, 0);
}

} // namespace refhost

#endif
