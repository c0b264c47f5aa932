#ifndef TESTS_FAULT_INJECTION_FIVE_INSTANCE_CONFIG_H
#define TESTS_FAULT_INJECTION_FIVE_INSTANCE_CONFIG_H

#include <string>

#include <boost/none.hpp>

#include "tests/support/IntVariable.h"
#include "tests/support/MapperConfig.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/MapperContract.h"

namespace faulttest {

const int INSTANCES = 5;

using testsupport::intVariable;

inline std::string instanceName(int index) { return "room" + std::to_string(index + 1); }
inline std::string busTemperature(int index) { return "bus/" + instanceName(index) + "/temp"; }
inline std::string busOutput(int index) { return "bus/" + instanceName(index) + "/out"; }

// Five mapper instances that reach every kind of host call: registered
// variables, an import and a remote partner, a reference to an existing
// variable, instance and global alerts, and a global declaration.
inline zobase::zologic::LogicConfig fiveInstanceConfig() {
    using zobase::zologic::LogicConfig;
    LogicConfig config = testsupport::mapperConfig("faults");
    config.section.alerts.insert("plant.alarm");
    config.section.variables.emplace(
        "plant.mode",
        LogicConfig::VariableDeclaration{intVariable("plant/mode"), boost::none, boost::none, boost::none});
    for (int index = 0; index < INSTANCES; ++index) {
        const std::string name = instanceName(index);
        LogicConfig::InstanceDefinition instance = testsupport::mapperInstance(
            name, [&name](const std::string& key) { return intVariable(name + "/" + key); });
        instance.section.variables.at(korvane::mapper::INPUT_VALUE).importName = busTemperature(index);
        instance.section.variables.at(korvane::mapper::OUTPUT_VALUE).remoteName = busOutput(index);
        instance.section.importVariables.emplace(
            "sensor",
            LogicConfig::VariableReference{busTemperature(index), boost::none, boost::none, boost::none});
        instance.section.alerts.insert("sensor.alarm");
        instance.section.kvSettings[korvane::mapper::SMOOTH_DELTA] = "3";
        instance.section.kvSettings[korvane::mapper::SMOOTH_PERIOD] = "1";
        config.instances.push_back(instance);
    }
    return config;
}

// The bus variables exist before any logic does; adding them is no library call.
inline void addBusVariables(testhost::Manager& manager) {
    for (int index = 0; index < INSTANCES; ++index) {
        manager.store().add(intVariable(busTemperature(index))).hostWrite(zobase::Variant(200 + index));
        manager.store().add(intVariable(busOutput(index)));
    }
}

} // namespace faulttest

#endif
