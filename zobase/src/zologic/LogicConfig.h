#ifndef ZOBASE_ZOLOGIC_LOGIC_CONFIG_H
#define ZOBASE_ZOLOGIC_LOGIC_CONFIG_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "zobase/src/VariableInfo.h"

namespace zobase {
namespace zologic {

// The configuration of one logic type as the host read it. The library only
// reads these records; the host keeps them alive and unchanged while any
// logic built from them exists.
struct LogicConfig {
    // A variable the host registers from its description.
    struct VariableDeclaration {
        VariableInfo info;
        boost::optional<std::string> importName;
        boost::optional<std::string> remoteName;
        boost::optional<std::string> extraName;
    };

    // A variable that must already exist in the host's store.
    struct VariableReference {
        std::string name;
        boost::optional<std::string> importName;
        boost::optional<std::string> remoteName;
        boost::optional<std::string> extraName;
    };

    typedef std::map<std::string, VariableDeclaration> Declarations;
    typedef std::map<std::string, VariableReference> References;
    typedef std::map<std::string, Declarations> DeclarationGroups;
    typedef std::map<std::string, References> ReferenceGroups;

    struct HeaderInfo {
        std::string typeName;
        boost::optional<std::string> qualifier;
        // Free text for the people who maintain the configuration; the library ignores it.
        std::string description;
        std::string logicName;
        std::string version;
    };

    struct ConfigSection {
        Declarations variables;
        Declarations remoteVariables;
        References importVariables;
        DeclarationGroups variableGroups;
        DeclarationGroups remoteVariableGroups;
        ReferenceGroups importVariableGroups;
        std::set<std::string> alerts;
        // Where the host read the section from, for its own messages; the library ignores it.
        std::string origin;
        std::map<std::string, std::string> kvSettings;
    };

    struct InstanceDefinition {
        std::string name;
        ConfigSection section;
    };

    HeaderInfo header;
    ConfigSection section;
    std::vector<InstanceDefinition> instances;
};

} // namespace zologic
} // namespace zobase

#endif
