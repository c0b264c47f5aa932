#ifndef TESTS_FAULT_INJECTION_FIVE_INSTANCE_CONFIG_H
#define TESTS_FAULT_INJECTION_FIVE_INSTANCE_CONFIG_H

#include <string>

#include <boost/none.hpp>

#include "reference-host/MapperKeys.h"
#include "reference-host/Manager.h"
#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace faulttest {

const int INSTANCES = 5;

using refhost::intVariable;
using refhost::MAPPER_KEYS;

inline std::string instanceName(int index) { return "room" + std::to_string(index + 1); }
inline std::string busTemperature(int index) { return "bus/" + instanceName(index) + "/temp"; }
inline std::string busOutput(int index) { return "bus/" + instanceName(index) + "/out"; }

// Five mapper instances that reach every kind of host call: registered
// variables, an import and a remote partner, a reference to an existing
// variable, instance and global alerts, and a global declaration.
inline zobase::zologic::LogicConfig fiveInstanceConfig(const std::string& typeName,
                                                       const std::string& version) {
    using zobase::zologic::LogicConfig;
    LogicConfig config;
    config.header.typeName = typeName;
    config.header.logicName = "faults";
    config.header.version = version;
    config.section.alerts.insert("plant.alarm");
    config.section.variables.emplace(
        "plant.mode", LogicConfig::VariableDeclaration{intVariable("plant/mode"), boost::none,
                                                       boost::none, boost::none});
    for (int index = 0; index < INSTANCES; ++index) {
        LogicConfig::InstanceDefinition instance;
        instance.name = instanceName(index);
        for (const char* key : MAPPER_KEYS) {
            LogicConfig::VariableDeclaration declaration{intVariable(instance.name + "/" + key),
                                                         boost::none, boost::none, boost::none};
            if (std::string(key) == "input.t.value") {
                declaration.importName = busTemperature(index);
            }
            if (std::string(key) == "output.t.value") {
                declaration.remoteName = busOutput(index);
            }
            instance.section.variables.emplace(key, declaration);
        }
        instance.section.importVariables.emplace(
            "sensor", LogicConfig::VariableReference{busTemperature(index), boost::none,
                                                     boost::none, boost::none});
        instance.section.alerts.insert("sensor.alarm");
        instance.section.kvSettings["smooth.delta"] = "3";
        instance.section.kvSettings["smooth.period"] = "1";
        config.instances.push_back(instance);
    }
    return config;
}

// The bus variables exist before any logic does; adding them is no library call.
inline void addBusVariables(refhost::Manager& manager) {
    for (int index = 0; index < INSTANCES; ++index) {
        manager.store().add(intVariable(busTemperature(index))).hostWrite(zobase::Variant(200 + index));
        manager.store().add(intVariable(busOutput(index)));
    }
}

} // namespace faulttest

#endif
