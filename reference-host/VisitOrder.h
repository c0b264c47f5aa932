#ifndef REFHOST_VISIT_ORDER_H
#define REFHOST_VISIT_ORDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "zobase/src/zologic/LogicConfig.h"

namespace refhost {

// The host-wide names of the variables one instance's cycle visits, in the
// order it visits them as far as the host can tell: each imported source
// beside the variable it is copied into, then the variables without a
// partner, then each exported variable beside its target; within each, the
// order the library binds the declarations (own section, then the global
// one; the six kinds of declaration in turn, keys ascending). A name may
// appear twice; the first place counts.
std::vector<std::string> visitOrder(const zobase::zologic::LogicConfig::InstanceDefinition& instance,
                                    const zobase::zologic::LogicConfig::ConfigSection& global);

// How a cycle uses a visited variable, as far as the declarations tell.
enum class VisitUse : std::uint8_t {
    COPIED_FROM, // an imported source: the import reads its value and nothing else
    READ, // without a partner: read by the logic (a setting, most often)
    WRITTEN, // copied into, exported (the logic's output, most often) or an export's target
};

struct Visit {
    std::string name;
    VisitUse use;
};

// visitOrder's names, each with its use there.
std::vector<Visit> visits(const zobase::zologic::LogicConfig::InstanceDefinition& instance,
                          const zobase::zologic::LogicConfig::ConfigSection& global);

} // namespace refhost

#endif
