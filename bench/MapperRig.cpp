/*
 * Builds configurations of many mapper instances, registers their variables in the reference host
 * and drives the logics made from them. The constructor derives the configuration first and then
 * walks it to fill the store; build() hands both to the factory. apply() puts a mode's values into
 * the store by host name, and cycleAll() runs whatever create() has left in the rig, so without a
 * create() it does nothing.
 */
#include "bench/MapperRig.h"

#include <stdexcept>

#include "zobase/src/Variant.h"
#include "zobase/src/VariableInfo.h"
#include "tests/support/IntVariable.h"
#include "tests/support/MapperConfig.h"
#include "zologics/Korvane/EntryPoints.h"

namespace bench {

namespace {

using zobase::zologic::LogicConfig;

zobase::VariableInfo intInfo(const std::string& name) {
    return testsupport::intVariable(name, zobase::Variant(0));
}

std::string partnerKey(int k) { return "partner." + std::to_string(k); }

} // namespace

std::string hostName(int instance, const std::string& key) {
    return "m" + std::to_string(instance) + "." + key;
}

LogicConfig makeMapperConfig(int instances, int partners) {
    LogicConfig config = testsupport::mapperConfig("bench");
    config.instances.reserve(instances);
    for (int i = 0; i < instances; ++i) {
        LogicConfig::InstanceDefinition instance = testsupport::mapperInstance(
            "m" + std::to_string(i), [i](const std::string& key) { return intInfo(hostName(i, key)); });
        for (int k = 0; k < partners; ++k) {
            LogicConfig::VariableDeclaration declaration{intInfo(hostName(i, partnerKey(k))), {}, {}, {}};
            // With three partners, 0 and 2 are imported and 1 is exported: "m0.partner.0.source"
            // feeds partner 0, and partner 1 goes out to "m0.partner.1.target".
            if (k % 2 == 0) {
                declaration.importName = hostName(i, partnerKey(k) + ".source");
            } else {
                declaration.remoteName = hostName(i, partnerKey(k) + ".target");
            }
            instance.section.variables.emplace(partnerKey(k), declaration);
        }
        config.instances.push_back(instance);
    }
    return config;
}

// The class declares the logics after the manager, so destruction releases the rig's references to
// them while the host still exists. Keep that member order.
MapperRig::MapperRig(int instances, int partners)
    : config(makeMapperConfig(instances, partners)), instanceCount(instances) {
    // Everything the library will register or look up exists before it runs,
    // so measurements of the library see no growth of the host's store.
    for (const auto& instance : config.instances) {
        for (const auto& entry : instance.section.variables) {
            const auto& declaration = entry.second;
            manager.store().add(declaration.info);
            if (declaration.importName) {
                manager.store().add(intInfo(*declaration.importName));
            }
            if (declaration.remoteName) {
                manager.store().add(intInfo(*declaration.remoteName));
            }
        }
    }
}

// Returns a new set and leaves the rig's own logics alone. A null argument selects the rig's
// manager; apply() writes to that manager's store whatever is passed here.
MapperRig::Logics MapperRig::build(zobase::IZoManager* through) {
    zobase::IZoManager& target = through != nullptr ? *through : manager;
    Logics built = getLogicFactory()->createLogicInstances(config, target);
    // Per-instance figures divide by the requested count, so any other number of logics stops the
    // run.
    if (static_cast<int>(built.size()) != instanceCount) {
        throw std::runtime_error("factory created the wrong number of logics");
    }
    return built;
}

// Only the first four values depend on the mode; the manual values and inputs are the same for
// every mode.
std::vector<std::pair<std::string, int>> modeValues(const MapperMode& mode) {
    return {{"setting.t.value.mode", mode.valueMode},
            {"setting.t.err.mode", mode.errorMode},
            {"setting.t.smooth", mode.smoothing},
            {"setting.t.calib.value", mode.calibration},
            {"setting.t.manual.value", 150},
            {"setting.t.manual.err", 4},
            {"input.t.value", 212},
            {"input.t.err", 0}};
}

void MapperRig::apply(const MapperMode& mode) {
    for (int i = 0; i < instanceCount; ++i) {
        for (const auto& setting : modeValues(mode)) {
            // A missing variable throws at once, and the values already written stay in the store.
            refhost::HostVariable* variable = manager.store().find(hostName(i, setting.first));
            if (variable == nullptr) {
                throw std::runtime_error("no host variable " + hostName(i, setting.first));
            }
            variable->hostWrite(zobase::Variant(setting.second));
        }
    }
}

void MapperRig::cycleAll() {
    for (const auto& logic : logics) {
        logic->callLogic();
    }
}

} // namespace bench
