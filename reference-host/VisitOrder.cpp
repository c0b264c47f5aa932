/*
 * Flattens the declarations of one instance and of the global section into a single list of
 * variable names, each marked with how a cycle uses it. The outer loop runs over three phases and
 * walks both sections in full in each, so imports from either section come before the variables
 * without a partner, and exports come last. Each declaration is tested in each phase and adds its
 * names only where it fits. visitOrder takes the same list and drops the uses.
 */
#include "reference-host/VisitOrder.h"

#include <utility>

namespace refhost {

namespace {

using zobase::zologic::LogicConfig;

// The two overloads let visitOne treat both declaration types alike, though one keeps its name in
// info and the other directly.
const std::string& ownName(const LogicConfig::VariableDeclaration& declaration) {
    return declaration.info.name;
}

const std::string& ownName(const LogicConfig::VariableReference& reference) { return reference.name; }

enum Phase { IMPORTED, ALONE, EXPORTED };

// A declaration with both an importName and a remoteName adds four entries, two in IMPORTED and
// two in EXPORTED, and so lists its own name twice. Within each pair the order follows the data:
// source before copy, own name before target.
template <typename Declaration>
void visitOne(const Declaration& declaration, Phase phase, std::vector<Visit>& names) {
    if (phase == IMPORTED && declaration.importName) {
        names.push_back(Visit{*declaration.importName, VisitUse::COPIED_FROM});
        names.push_back(Visit{ownName(declaration), VisitUse::WRITTEN});
    } else if (phase == ALONE && !declaration.importName && !declaration.remoteName) {
        names.push_back(Visit{ownName(declaration), VisitUse::READ});
    } else if (phase == EXPORTED && declaration.remoteName) {
        names.push_back(Visit{ownName(declaration), VisitUse::WRITTEN});
        names.push_back(Visit{*declaration.remoteName, VisitUse::WRITTEN});
    }
}

template <typename Flat> void visitFlat(const Flat& flat, Phase phase, std::vector<Visit>& names) {
    for (const auto& entry : flat) {
        visitOne(entry.second, phase, names);
    }
}

template <typename Groups> void visitGroups(const Groups& groups, Phase phase, std::vector<Visit>& names) {
    for (const auto& group : groups) {
        visitFlat(group.second, phase, names);
    }
}

void visitSection(const LogicConfig::ConfigSection& section, Phase phase, std::vector<Visit>& names) {
    visitFlat(section.variables, phase, names);
    visitFlat(section.remoteVariables, phase, names);
    visitFlat(section.importVariables, phase, names);
    visitGroups(section.variableGroups, phase, names);
    visitGroups(section.remoteVariableGroups, phase, names);
    visitGroups(section.importVariableGroups, phase, names);
}

} // namespace

std::vector<Visit> visits(const LogicConfig::InstanceDefinition& instance,
                          const LogicConfig::ConfigSection& global) {
    std::vector<Visit> names;
    for (Phase phase : {IMPORTED, ALONE, EXPORTED}) {
        visitSection(instance.section, phase, names);
        visitSection(global, phase, names);
    }
    return names;
}

std::vector<std::string> visitOrder(const LogicConfig::InstanceDefinition& instance,
                                    const LogicConfig::ConfigSection& global) {
    std::vector<std::string> names;
    for (Visit& visit : visits(instance, global)) {
        names.push_back(std::move(visit.name));
    }
    return names;
}

} // namespace refhost
