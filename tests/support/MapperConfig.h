#ifndef TESTS_SUPPORT_MAPPER_CONFIG_H
#define TESTS_SUPPORT_MAPPER_CONFIG_H

// Mapper configurations for tests and benchmarks, built from the mapper's
// contract so that they follow its type, version and keys.

#include <set>
#include <string>

#include <boost/none.hpp>

#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/MapperContract.h"

namespace testsupport {

// A configuration of the mapper's type and version, without instances.
inline zobase::zologic::LogicConfig mapperConfig(const std::string& logicName) {
    zobase::zologic::LogicConfig config;
    config.header.typeName = korvane::mapper::TYPE;
    config.header.logicName = logicName;
    config.header.version = korvane::mapper::VERSION;
    return config;
}

// An instance declaring the mapper's keys, each as the host variable
// describe(key) returns, except the keys in omitted.
template <typename Describe>
zobase::zologic::LogicConfig::InstanceDefinition mapperInstance(const std::string& name, Describe describe,
                                                                const std::set<std::string>& omitted = {}) {
    zobase::zologic::LogicConfig::InstanceDefinition instance;
    instance.name = name;
    for (const char* key : korvane::mapper::KEYS) {
        if (omitted.count(key) == 0) {
            instance.section.variables.emplace(
                key, zobase::zologic::LogicConfig::VariableDeclaration{
                         describe(std::string(key)), boost::none, boost::none, boost::none});
        }
    }
    return instance;
}

} // namespace testsupport

#endif
