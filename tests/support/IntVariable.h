#ifndef TESTS_SUPPORT_INT_VARIABLE_H
#define TESTS_SUPPORT_INT_VARIABLE_H

#include <string>

#include <boost/none.hpp>

#include "zobase/src/VariableInfo.h"

namespace testsupport {

// A host variable of type T_INT, readable and writable from everywhere.
inline zobase::VariableInfo intVariable(const std::string& name,
                                        const zobase::OptionalVariantValue& defaultValue = boost::none) {
    return zobase::VariableInfo(name, zobase::T_INT, true, true, true, true, boost::none, boost::none,
                                defaultValue, "", false, 0);
}

} // namespace testsupport

#endif
